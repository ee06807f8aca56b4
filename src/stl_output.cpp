#include "stl_output.h"

#include <cstring>

#include "face_normal.h"
#include "little_endian.h"

namespace quorvel {

output_file::opened stl_output::create(const char* path, platform::handle input) {
    char header[header_size];
    std::memset(header, ' ', 80);
    constexpr char text[] = "binary STL written by quorvel 1.0";
    std::memcpy(header, text, sizeof text - 1);
    little_endian::store_u32(header + 80, 0);
    return create_with(path, input, true, header, sizeof header);
}

char* stl_output::put_triangle(char* p, const triangle_record& rec) noexcept {
    const corner_values c(rec);
    float normal[3];
    face_normal(c, normal);
    for (float v : normal) p = little_endian::store_f32(p, v);
    for (std::size_t i = 0; i < corner_value_count; ++i) p = little_endian::store_f32(p, c.v[i]);
    return little_endian::store_u16(p, 0);
}

// The count is that of the triangles in the file: after a failed write the
// file is first cut back to its last whole triangle.
bool stl_output::finish() noexcept {
    keep_whole_records();
    char count[4];
    little_endian::store_u32(count, static_cast<std::uint32_t>(out_.records_in_file()));
    out_.write_at(80, count, sizeof count);
    return close_file();
}

}  // namespace quorvel
