#include "ply_output.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <string_view>

#include "little_endian.h"

namespace quorvel {

namespace {

// Room for both counts in the header: up to 10 digits each.
constexpr std::size_t count_digits = 20;
constexpr std::size_t header_max = 320;

void append(char*& p, std::string_view text) noexcept {
    p = std::copy(text.begin(), text.end(), p);
}

// Writes the header for v vertices and f faces to out (header_max bytes)
// and returns its length, which is the same for all counts up to
// 9,999,999,999.
std::size_t put_header(char* out, std::uint64_t v, std::uint64_t f) noexcept {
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
    append(p, "\nproperty float x\nproperty float y\nproperty float z\nelement face ");
    append(p, {faces, f_len});
    append(p, "\nproperty list uchar int vertex_indices\nend_header\n");
    return static_cast<std::size_t>(p - out);
}

char* put_vertex(char* p, const float* xyz) noexcept {
    for (int i = 0; i < 3; ++i) p = little_endian::store_f32(p, xyz[i]);
    return p;
}

}  // namespace

ply_output::ply_output(bool weld, std::uint32_t vertex_limit)
    : vertex_limit_(vertex_limit),
      weld_(weld ? std::optional<vertex_weld>(vertex_limit) : std::nullopt) {}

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
    for (std::size_t corner = 0; corner < 3; ++corner) p = put_vertex(p, c.corner(corner));
    return p;
}

// Returns nullptr, and the triangle is not written, when a new vertex has
// no number left or there is no memory for the face.
char* ply_output::put_welded(char* p, const corner_values& c) noexcept {
    std::uint32_t index[3];
    for (std::size_t corner = 0; corner < 3; ++corner) {
        bool added = false;
        index[corner] = weld_->find_or_add(c.corner(corner), added);
        if (index[corner] == vertex_weld::none) {
            refuse(weld_->full_text());
            return nullptr;
        }
        if (added) p = put_vertex(p, c.corner(corner));
    }
    if (!keep_face(index)) {
        refuse("not enough memory for the welded faces");
        return nullptr;
    }
    return p;
}

bool ply_output::keep_face(const std::uint32_t (&index)[3]) noexcept {
    const std::uint64_t slot = face_count_ % faces_per_block;
    if (slot == 0) {
        std::uint32_t* block = new (std::nothrow) std::uint32_t[3 * faces_per_block];
        if (block == nullptr) return false;
        try {
            faces_.emplace_back(block);
        } catch (const std::bad_alloc&) {
            delete[] block;
            return false;
        }
    }
    std::memcpy(faces_.back().get() + 3 * slot, index, sizeof index);
    ++face_count_;
    return true;
}

void ply_output::face_at(std::uint64_t n, std::uint32_t (&index)[3]) const noexcept {
    if (!weld_) {
        const auto first = static_cast<std::uint32_t>(3 * n);
        index[0] = first;
        index[1] = first + 1;
        index[2] = first + 2;
        return;
    }
    std::memcpy(index, faces_[n / faces_per_block].get() + 3 * (n % faces_per_block), sizeof index);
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

// The most of the first `faces` triangles whose vertices and faces fit in
// `room` bytes after the header; `vertices` is set to the vertices they
// use. Vertices are numbered in the order they are first used, so the
// first triangles use the first vertices.
std::uint64_t ply_output::faces_within(std::uint64_t room, std::uint64_t faces,
                                       std::uint64_t& vertices) const noexcept {
    std::uint64_t used = 0;
    vertices = 0;
    for (std::uint64_t n = 0; n < faces; ++n) {
        std::uint32_t index[3];
        face_at(n, index);
        for (std::uint32_t i : index) used = std::max(used, std::uint64_t{i} + 1);
        if (vertex_size * used + face_size * (n + 1) > room) return n;
        vertices = used;
    }
    return faces;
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
    std::uint64_t vertices = (out_.bytes_in_file() - header_size) / vertex_size;
    std::uint64_t faces = out_.records_in_file();
    if (!put_faces(faces)) {
        faces = faces_within(out_.bytes_reached() - header_size, faces, vertices);
        const std::uint64_t vertex_end = header_size + vertex_size * vertices;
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
