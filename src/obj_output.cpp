#include "obj_output.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quorvel {

// Every text starts as that of +0, so that each is valid from the start.
obj_output::obj_output(const mesh_options& options)
    : normals_(options.normals),
      uv_(options.uv),
      texts_(new number_text[std::size_t{1} << number_text_bits]),
      weld_(options.weld ? std::optional<weld_tables>(std::in_place) : std::nullopt) {
    for (std::size_t i = 0; i < std::size_t{1} << number_text_bits; ++i) texts_[i] = {0, 1, {'0'}};
}

// The shortest text that reads back to v, which std::to_chars gives for
// float: the fewest digits that single precision reads back as v. All 16
// bytes of the text are copied; the caller's room has 16 for each number.
char* obj_output::put_number(char* p, float v) noexcept {
    if (std::isnan(v)) return std::copy_n("nan", 3, p);
    const auto bits = std::bit_cast<std::uint32_t>(v);
    number_text& t = texts_[(bits * 0x9e3779b1U) >> (32 - number_text_bits)];
    if (t.bits != bits) {
        t.bits = bits;
        t.size = static_cast<std::uint32_t>(std::to_chars(t.text, t.text + sizeof t.text, v).ptr -
                                            t.text);
    }
    std::memcpy(p, t.text, sizeof t.text);
    return p + t.size;
}

// One "v", "vt" or "vn" line of n numbers.
char* obj_output::put_line(char* p, const char* tag, const float* values, int n) noexcept {
    while (*tag != '\0') *p++ = *tag++;
    for (int i = 0; i < n; ++i) {
        *p++ = ' ';
        p = put_number(p, values[i]);
    }
    *p++ = '\n';
    return p;
}

char* obj_output::put_face(char* p, const corner_index (&index)[3]) const noexcept {
    *p++ = 'f';
    for (const corner_index& i : index) {
        *p++ = ' ';
        p = std::to_chars(p, p + 20, i[0]).ptr;
        if (uv_ || normals_) *p++ = '/';
        if (uv_) p = std::to_chars(p, p + 20, i[1]).ptr;
        if (normals_) {
            *p++ = '/';
            p = std::to_chars(p, p + 20, i[2]).ptr;
        }
    }
    *p++ = '\n';
    return p;
}

output_file::opened obj_output::create(const char* path, platform::handle input) {
    constexpr std::string_view comment = "# written by quorvel 1.0\n";
    constexpr std::string_view smooth = "s 1\n";
    char header[comment.size() + smooth.size()];
    char* end = std::copy(comment.begin(), comment.end(), header);
    if (normals_) end = std::copy(smooth.begin(), smooth.end(), end);
    return create_with(path, input, false, header, static_cast<std::size_t>(end - header));
}

char* obj_output::put_separate(char* p, const corner_values& c) noexcept {
    for (std::size_t corner = 0; corner < 3; ++corner) p = put_line(p, "v", c.corner(corner), 3);
    if (uv_)
        for (std::size_t corner = 0; corner < 3; ++corner) p = put_line(p, "vt", c.uv(corner), 2);
    if (normals_)
        for (std::size_t corner = 0; corner < 3; ++corner)
            p = put_line(p, "vn", c.normal(corner), 3);
    corner_index index[3];
    for (std::uint64_t corner = 0; corner < 3; ++corner)
        std::fill_n(index[corner], 3, vertices_ + corner + 1);
    vertices_ += 3;
    return put_face(p, index);
}

// The number of a welded line, written first when its values are new.
// Returns nullptr when the table has no number or no memory left.
char* obj_output::put_welded_line(char* p, vertex_weld& table, const char* tag, const float* values,
                                  int n, std::uint64_t& index) noexcept {
    bool added = false;
    const std::uint32_t k = table.find_or_add(values, added);
    if (k == vertex_weld::none) {
        refuse(table.full_text());
        return nullptr;
    }
    index = std::uint64_t{k} + 1;
    return added ? put_line(p, tag, values, n) : p;
}

// Returns nullptr, and the triangle is not written, when a new line has no
// number or no memory left.
char* obj_output::put_welded(char* p, const corner_values& c) noexcept {
    corner_index index[3] = {};
    for (std::size_t corner = 0; corner < 3 && p != nullptr; ++corner) {
        p = put_welded_line(p, weld_->positions, "v", c.corner(corner), 3, index[corner][0]);
        if (uv_ && p != nullptr)
            p = put_welded_line(p, weld_->uvs, "vt", c.uv(corner), 2, index[corner][1]);
        if (normals_ && p != nullptr)
            p = put_welded_line(p, weld_->normals, "vn", c.normal(corner), 3, index[corner][2]);
    }
    return p != nullptr ? put_face(p, index) : nullptr;
}

bool obj_output::finish() noexcept {
    keep_whole_records();
    return close_file();
}

}  // namespace quorvel
