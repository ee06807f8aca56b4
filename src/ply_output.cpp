#include "ply_output.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "little_endian.h"

namespace quorvel {

namespace {

// Room for both counts in the header: up to 10 digits each.
constexpr std::size_t count_digits = 20;
constexpr std::size_t header_max = 448;

void append(char*& p, std::string_view text) noexcept {
    p = std::copy(text.begin(), text.end(), p);
}

char* put_row(char* p, const float* values, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) p = little_endian::store_f32(p, values[i]);
    return p;
}

}  // namespace

ply_output::ply_output(const mesh_options& options, std::uint32_t vertex_limit)
    : normals_(options.normals),
      uv_(options.uv),
      vertex_size_(sizeof(float) * (3U + (normals_ ? 3U : 0U) + (uv_ ? 2U : 0U))),
      vertex_limit_(vertex_limit),
      weld_(options.weld
                ? std::optional<vertex_weld>(
                      std::in_place, static_cast<std::uint32_t>(vertex_size_ / sizeof(float)),
                      vertex_limit)
                : std::nullopt) {}

// Writes the header for v vertices and f faces to out (header_max bytes)
// and returns its length, which is the same for all counts up to
// 9,999,999,999.
std::size_t ply_output::put_header(char* out, std::uint64_t v, std::uint64_t f) const noexcept {
    char vertices[20];
    char faces[20];
    const std::size_t v_len =
        static_cast<std::size_t>(std::to_chars(vertices, vertices + 20, v).ptr - vertices);
    const std::size_t f_len =
        static_cast<std::size_t>(std::to_chars(faces, faces + 20, f).ptr - faces);
    char* p = out;
    append(p, "ply\nformat binary_little_endian 1.0\ncomment written by quorvel 1.0");
    p = std::fill_n(p, count_digits - v_len - f_len, ' ');
    append(p, "\nelement vertex ");
    append(p, {vertices, v_len});
    append(p, "\nproperty float x\nproperty float y\nproperty float z");
    if (normals_) append(p, "\nproperty float nx\nproperty float ny\nproperty float nz");
    if (uv_) append(p, "\nproperty float s\nproperty float t");
    append(p, "\nelement face ");
    append(p, {faces, f_len});
    append(p, "\nproperty list uchar int vertex_indices\nend_header\n");
    return static_cast<std::size_t>(p - out);
}

// The values written for a corner, in the order of the vertex properties;
// returns how many.
std::size_t ply_output::corner_row(const corner_values& c, std::size_t corner,
                                   float (&row)[vertex_weld::widest]) const noexcept {
    float* end = std::copy_n(c.corner(corner), 3, row);
    if (normals_) end = std::copy_n(c.normal(corner), 3, end);
    if (uv_) end = std::copy_n(c.uv(corner), 2, end);
    return static_cast<std::size_t>(end - row);
}

output_file::opened ply_output::create(const char* path, platform::handle input) {
    char header[header_max];
    return create_with(path, input, true, header, put_header(header, 0, 0));
}

char* ply_output::put_separate(char* p, const corner_values& c) noexcept {
    if (vertices_ + 3 > vertex_limit_) {
        refuse("PLY output holds at most 2147483647 vertices");
        return nullptr;
    }
    vertices_ += 3;
    for (std::size_t corner = 0; corner < 3; ++corner) {
        float row[vertex_weld::widest];
        p = put_row(p, row, corner_row(c, corner, row));
    }
    return p;
}

// Returns nullptr, and the triangle is not written, when a new vertex has
// no number left or there is no memory for the face.
char* ply_output::put_welded(char* p, const corner_values& c) noexcept {
    std::uint32_t index[3];
    for (std::size_t corner = 0; corner < 3; ++corner) {
        float row[vertex_weld::widest];
        const std::size_t n = corner_row(c, corner, row);
        bool added = false;
        index[corner] = weld_->find_or_add(row, added);
        if (index[corner] == vertex_weld::none) {
            refuse(weld_->full_text());
            return nullptr;
        }
        if (added) p = put_row(p, row, n);
    }
    if (!faces_.add(index)) {
        refuse("not enough memory for the welded faces");
        return nullptr;
    }
    return p;
}

void ply_output::face_at(std::uint64_t n, std::uint32_t (&index)[3]) const noexcept {
    if (!weld_) {
        const auto first = static_cast<std::uint32_t>(3 * n);
        index[0] = first;
        index[1] = first + 1;
        index[2] = first + 2;
        return;
    }
    faces_.get(n, index);
}

// Appends the first `faces` faces; false when writing them failed.
bool ply_output::put_faces(std::uint64_t faces) noexcept {
    for (std::uint64_t n = 0; n < faces; ++n) {
        std::uint32_t index[3];
        face_at(n, index);
        char* p = out_.room(face_size);
        *p++ = 3;
        for (std::uint32_t i : index) p = little_endian::store_u32(p, i);
        out_.end_bytes(p);
    }
    return out_.flush();
}

// The vertices of the triangles in the file, then their faces, then the
// header again with both counts. When the faces do not all fit (a full
// disk, a size limit), the file is cut back to the first triangles whose
// vertices and faces fit in the bytes that did reach it, and those are
// written again; failing that, it keeps the vertices and no face, which its
// readers still open.
bool ply_output::finish() noexcept {
    keep_whole_records();
    char header[header_max];
    const std::size_t header_size = put_header(header, 0, 0);
    std::uint64_t vertices = (out_.bytes_in_file() - header_size) / vertex_size_;
    std::uint64_t faces = out_.records_in_file();
    if (!put_faces(faces)) {
        faces = triangles_that_fit(
            out_.bytes_reached() - header_size, faces, vertex_size_, face_size,
            [this](std::uint64_t n, std::uint32_t(&index)[3]) { face_at(n, index); }, vertices);
        const std::uint64_t vertex_end = header_size + vertex_size_ * vertices;
        if (!out_.cut_back(vertex_end) || !put_faces(faces)) {
            out_.cut_back(vertex_end);
            faces = 0;
        }
    }
    faces_in_file_ = faces;
    finished_ = true;
    out_.write_at(0, header, put_header(header, vertices, faces));
    return close_file();
}

}  // namespace quorvel
