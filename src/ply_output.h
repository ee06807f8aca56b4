// Binary little-endian PLY:
//
//   ply
//   format binary_little_endian 1.0
//   comment written by quorvel 1.0<blanks>
//   element vertex V
//   property float x
//   property float y
//   property float z
//   property float nx                  nx, ny, nz: when normals are written
//   property float ny
//   property float nz
//   property float s                   s, t: when texture coordinates are
//   property float t                   written
//   element face F
//   property list uchar int vertex_indices
//   end_header
//   V vertices, 12 to 32 bytes each: float32 x, y, z [, nx, ny, nz] [, s, t]
//   F faces, 13 bytes each:    uint8 3, int32 a, b, c (vertex numbers from 0)
//
// Every header line ends with LF. The counts are filled in when the run
// ends: the header is written again then, at the same length, the blanks
// at the end of the comment line taking up what the counts' digits leave.
//
// Every vertex comes before the first face, so the faces wait until the
// run ends. Without welding they need no memory: triangle n uses vertices
// 3n, 3n+1 and 3n+2. With welding the vertices are written as they are
// first seen and the faces are kept in memory, 12 bytes a triangle; two
// corners share a vertex when all of its written values are equal.
#pragma once

#include <cstdint>
#include <optional>

#include "face_list.h"
#include "triangle_writer.h"
#include "vertex_weld.h"

namespace quorvel {

class ply_output : public writer_base {
public:
    // Vertex numbers are int32: at most this many vertices.
    static constexpr std::uint32_t most_vertices = 0x7fffffffU;

    explicit ply_output(const mesh_options& options, std::uint32_t vertex_limit = most_vertices);

    output_file::opened create(const char* path, platform::handle input);

    void write(const triangle_record& rec) noexcept {
        const corner_values c(rec);
        char* p = out_.room(3 * vertex_size_);
        p = weld_ ? put_welded(p, c) : put_separate(p, c);
        if (p != nullptr) out_.end_record(p);
    }

    bool finish() noexcept;

    // Triangles safely in the file: once finished, the faces written.
    std::uint64_t records_in_file() const noexcept {
        return finished_ ? faces_in_file_ : out_.records_in_file();
    }

private:
    static constexpr std::size_t face_size = 13;

    std::size_t corner_row(const corner_values& c, std::size_t corner,
                           float (&row)[vertex_weld::widest]) const noexcept;
    std::size_t put_header(char* out, std::uint64_t v, std::uint64_t f) const noexcept;
    char* put_separate(char* p, const corner_values& c) noexcept;
    char* put_welded(char* p, const corner_values& c) noexcept;
    bool put_faces(std::uint64_t faces) noexcept;
    void face_at(std::uint64_t n, std::uint32_t (&index)[3]) const noexcept;

    bool normals_;
    bool uv_;
    std::size_t vertex_size_;  // bytes
    std::uint32_t vertex_limit_;
    std::uint64_t vertices_ = 0;  // without welding
    std::optional<vertex_weld> weld_;
    face_list faces_;  // with welding
    std::uint64_t faces_in_file_ = 0;
    bool finished_ = false;
};

}  // namespace quorvel
