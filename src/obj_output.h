// Wavefront OBJ, text with LF line ends:
//
//   # written by quorvel 1.0         one comment line first
//   s 1                              when normals are written: smooth faces
//   v x y z                          a corner's position
//   vt u v                           a corner's texture coordinate
//   vn x y z                         a corner's normal
//   f a/b/c a/b/c a/b/c              a triangle: for each corner the numbers
//                                    of its v, vt and vn lines
//
// Positions, texture coordinates and normals are each numbered from 1 in
// the order written. Without normals the face is "f a/b a/b a/b", without
// texture coordinates "f a//c a//c a//c", with neither "f a b c"; the
// "vt" and "vn" lines are then left out.
//
// Without welding every triangle brings its own three of each, written
// right before its "f" line, so triangle n (from 0) names 3n+1, 3n+2 and
// 3n+3 throughout. With welding the "v", "vt" and "vn" lines are each
// merged on their own: a value seen before names that line, and the lines
// of new values come right before the "f" line that first uses them.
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
    explicit obj_output(const mesh_options& options);

    output_file::opened create(const char* path, platform::handle input);

    void write(const triangle_record& rec) noexcept {
        const corner_values c(rec);
        char* p = out_.room(record_max);
        p = weld_ ? put_welded(p, c) : put_separate(p, c);
        if (p != nullptr) out_.end_record(p);
    }

    bool finish() noexcept;

private:
    // Each number takes up to 16 bytes of room, each index up to 20.
    static constexpr std::size_t record_max =
        3 * (3 + 3 * 17) + 3 * (3 + 2 * 17) + 3 * (3 + 3 * 17) + (2 + 3 * (3 + 3 * 20));

    // The numbers of one corner's lines: position, texture coordinate,
    // normal, each from 1.
    using corner_index = std::uint64_t[3];

    // The text of a recently written number, found by its bits. A mesh's
    // corners come back in the triangles around them, and finding the
    // shortest text anew costs several times as much as copying it.
    struct number_text {
        std::uint32_t bits;
        std::uint32_t size;
        char text[16];
    };
    static constexpr int number_text_bits = 12;  // 4096 texts, 96 KiB

    // The three tables of --weld, one per kind of line.
    struct weld_tables {
        weld_tables() : positions(3), uvs(2), normals(3) {}
        vertex_weld positions;
        vertex_weld uvs;
        vertex_weld normals;
    };

    char* put_number(char* p, float v) noexcept;
    char* put_line(char* p, const char* tag, const float* values, int n) noexcept;
    char* put_face(char* p, const corner_index (&index)[3]) const noexcept;
    char* put_separate(char* p, const corner_values& c) noexcept;
    char* put_welded(char* p, const corner_values& c) noexcept;
    char* put_welded_line(char* p, vertex_weld& table, const char* tag, const float* values, int n,
                          std::uint64_t& index) noexcept;

    bool normals_;
    bool uv_;
    std::unique_ptr<number_text[]> texts_;
    std::optional<weld_tables> weld_;
    std::uint64_t vertices_ = 0;  // without welding
};

}  // namespace quorvel
