#include "stl_output.h"

#include <cmath>
#include <cstring>

#include "little_endian.h"

namespace quorvel {

namespace {

// The unit normal of (c2 - c1) x (c3 - c1), worked out in double precision,
// where no product of single values can overflow or lose its smallest bits;
// all zero when the triangle has no area or a corner is not finite.
void unit_normal(const corner_values& c, float (&n)[3]) noexcept {
    const double e1[3] = {double{c.v[3]} - c.v[0], double{c.v[4]} - c.v[1],
                          double{c.v[5]} - c.v[2]};
    const double e2[3] = {double{c.v[6]} - c.v[0], double{c.v[7]} - c.v[1],
                          double{c.v[8]} - c.v[2]};
    const double x = e1[1] * e2[2] - e1[2] * e2[1];
    const double y = e1[2] * e2[0] - e1[0] * e2[2];
    const double z = e1[0] * e2[1] - e1[1] * e2[0];
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0) || !std::isfinite(length)) {
        n[0] = n[1] = n[2] = 0.0F;
        return;
    }
    n[0] = static_cast<float>(x / length);
    n[1] = static_cast<float>(y / length);
    n[2] = static_cast<float>(z / length);
}

}  // namespace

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
    unit_normal(c, normal);
    for (float v : normal) p = little_endian::store_f32(p, v);
    for (float v : c.v) p = little_endian::store_f32(p, v);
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
