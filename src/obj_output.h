// Wavefront OBJ, text with LF line ends:
//
//   # written by quorvel 1.0         one comment line first
//   v x y z                          a vertex; vertices are numbered from 1
//   f a b c                          a triangle: its corners' vertex numbers
//
// Without welding every triangle brings its own three vertices, so triangle
// n (from 0) is "v" corner 1, "v" corner 2, "v" corner 3, "f 3n+1 3n+2
// 3n+3". With welding a corner already seen names that vertex, and the "v"
// lines of new vertices come right before the "f" line that first uses them.
//
// Each number is the shortest decimal text that reads back to the same
// single value ("0.1", "1e+38", "-0", "1e-45"); infinities and not-a-numbers
// are "inf", "-inf" and "nan". Streams to any output, pipes included.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "triangle_writer.h"
#include "vertex_weld.h"

namespace quorvel {

class obj_output : public writer_base {
public:
    explicit obj_output(bool weld);

    output_file::opened create(const char* path, platform::handle input);

    void write(const triangle_record& rec) noexcept {
        const corner_values c(rec);
        char* p = out_.room(record_max);
        p = weld_ ? put_welded(p, c) : put_separate(p, c);
        if (p != nullptr) out_.end_record(p);
    }

    bool finish() noexcept;

private:
    // Three "v" lines of three numbers, and one "f" line of three indices.
    static constexpr std::size_t record_max = 3 * (2 + 3 * 16) + (2 + 3 * 21);

    // The text of a recently written number, found by its bits. A mesh's
    // corners come back in the triangles around them, and finding the
    // shortest text anew costs several times as much as copying it.
    struct number_text {
        std::uint32_t bits;
        std::uint32_t size;
        char text[16];
    };
    static constexpr int number_text_bits = 12;  // 4096 texts, 96 KiB

    char* put_number(char* p, float v) noexcept;
    char* put_vertex(char* p, const float* xyz) noexcept;
    char* put_separate(char* p, const corner_values& c) noexcept;
    char* put_welded(char* p, const corner_values& c) noexcept;

    std::unique_ptr<number_text[]> texts_;
    std::optional<vertex_weld> weld_;
    std::uint64_t vertices_ = 0;  // without welding
};

}  // namespace quorvel
