#include "obj_output.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace quorvel {

namespace {

char* put_face(char* p, const std::uint64_t (&index)[3]) noexcept {
    *p++ = 'f';
    for (std::uint64_t n : index) {
        *p++ = ' ';
        p = std::to_chars(p, p + 20, n).ptr;
    }
    *p++ = '\n';
    return p;
}

}  // namespace

// Every text starts as that of +0, so that each is valid from the start.
obj_output::obj_output(bool weld)
    : texts_(new number_text[std::size_t{1} << number_text_bits]),
      weld_(weld ? std::optional<vertex_weld>(std::in_place) : std::nullopt) {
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

char* obj_output::put_vertex(char* p, const float* xyz) noexcept {
    *p++ = 'v';
    for (int i = 0; i < 3; ++i) {
        *p++ = ' ';
        p = put_number(p, xyz[i]);
    }
    *p++ = '\n';
    return p;
}

output_file::opened obj_output::create(const char* path, platform::handle input) {
    constexpr char comment[] = "# written by quorvel 1.0\n";
    return create_with(path, input, false, comment, sizeof comment - 1);
}

char* obj_output::put_separate(char* p, const corner_values& c) noexcept {
    for (std::size_t corner = 0; corner < 3; ++corner) p = put_vertex(p, c.corner(corner));
    const std::uint64_t index[3] = {vertices_ + 1, vertices_ + 2, vertices_ + 3};
    vertices_ += 3;
    return put_face(p, index);
}

// Returns nullptr, and the triangle is not written, when a new vertex has
// no number or no memory left.
char* obj_output::put_welded(char* p, const corner_values& c) noexcept {
    std::uint64_t index[3];
    for (std::size_t corner = 0; corner < 3; ++corner) {
        bool added = false;
        const std::uint32_t n = weld_->find_or_add(c.corner(corner), added);
        if (n == vertex_weld::none) {
            refuse(weld_->full_text());
            return nullptr;
        }
        if (added) p = put_vertex(p, c.corner(corner));
        index[corner] = std::uint64_t{n} + 1;
    }
    return put_face(p, index);
}

bool obj_output::finish() noexcept {
    keep_whole_records();
    return close_file();
}

}  // namespace quorvel
