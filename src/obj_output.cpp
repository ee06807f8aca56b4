#include "obj_output.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// The shortest text that reads back to v, which std::to_chars gives for
// float: the fewest digits that single precision reads back as v.
char* put_number(char* p, float v) noexcept {
    if (std::isnan(v)) return std::copy_n("nan", 3, p);
    return std::to_chars(p, p + 16, v).ptr;
}

char* put_vertex(char* p, const float* xyz) noexcept {
    *p++ = 'v';
    for (int i = 0; i < 3; ++i) {
        *p++ = ' ';
        p = put_number(p, xyz[i]);
    }
    *p++ = '\n';
    return p;
}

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

output_file::opened obj_output::create(const char* path, platform::handle input) {
    const output_file::opened how = out_.create(path, input, false);
    if (how != output_file::opened::ok) return how;
    constexpr char comment[] = "# written by quorvel 1.0\n";
    return out_.write_now(comment, sizeof comment - 1) ? how : output_file::opened::cannot_write;
}

char* obj_output::put_separate(char* p, const corner_values& c) noexcept {
    for (std::size_t corner = 0; corner < 3; ++corner) p = put_vertex(p, c.v + 3 * corner);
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
        const std::uint32_t n = weld_->find_or_add(c.v + 3 * corner, added);
        if (n == vertex_weld::none) {
            refuse(weld_->full_text());
            return nullptr;
        }
        if (added) p = put_vertex(p, c.v + 3 * corner);
        index[corner] = std::uint64_t{n} + 1;
    }
    return put_face(p, index);
}

bool obj_output::finish() noexcept {
    if (!out_.flush()) out_.cut_to_last_record();
    return out_.close() && !refused();
}
