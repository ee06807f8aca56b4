#include "gltf_output.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "face_normal.h"
#include "little_endian.h"

namespace quorvel {

namespace {

constexpr std::uint64_t glb_header_size = 12;
constexpr std::uint64_t chunk_header_size = 8;
// The validator's bound on how far a unit normal's length may be off 1.
constexpr double unit_tolerance = 0.00674;

std::size_t round_up_4(std::size_t n) noexcept { return (n + 3) / 4 * 4; }

char* put_row(char* p, const float* values, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i) p = little_endian::store_f32(p, values[i]);
    return p;
}

char* put_tag(char* p, const char (&tag)[5]) noexcept { return std::copy_n(tag, 4, p); }

// The 12-byte header of a .glb file of `length` bytes.
void put_glb_header(char* p, std::uint64_t length) noexcept {
    p = put_tag(p, "glTF");
    p = little_endian::store_u32(p, 2);
    little_endian::store_u32(p, static_cast<std::uint32_t>(length));
}

bool finite_values(const float* v, std::size_t n) noexcept {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

bool unit_length(const float* n) noexcept {
    const double x = n[0];
    const double y = n[1];
    const double z = n[2];
    return std::fabs(std::sqrt(x * x + y * y + z * z) - 1.0) <= unit_tolerance;
}

// The last component of a path.
std::string_view file_name(std::string_view path) noexcept {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

void gltf_output::bounds::add(const float* p) noexcept {
    for (std::size_t i = 0; i < 3; ++i) {
        min[i] = empty ? p[i] : std::min(min[i], p[i]);
        max[i] = empty ? p[i] : std::max(max[i], p[i]);
    }
    empty = false;
}

void gltf_output::bounds::add(const bounds& b) noexcept {
    if (b.empty) return;
    add(b.min);
    add(b.max);
}

gltf_output::gltf_output(container kind, const mesh_options& options, std::string_view input_path,
                         std::uint64_t glb_limit)
    : kind_(kind),
      normals_(options.normals),
      uv_(options.uv),
      vertex_size_(gltf_vertex_size(normals_, uv_)),
      glb_limit_(glb_limit),
      name_(json_escaped(gltf_mesh_name(input_path))),
      weld_(options.weld ? std::optional<vertex_weld>(std::in_place,
                                                      static_cast<std::uint32_t>(vertex_size_ / 4))
                         : std::nullopt) {}

output_file::opened gltf_output::create(const char* path, platform::handle input) {
    if (kind_ == container::glb) {
        document_size_ = round_up_4(gltf_json_room(0, name_.size()));
        document_text_.assign(document_size_, ' ');
        buffer_start_ = glb_header_size + chunk_header_size + document_size_ + chunk_header_size;
        std::string head(buffer_start_, ' ');
        char* p = head.data();
        put_glb_header(p, buffer_start_);
        p = little_endian::store_u32(p + glb_header_size,
                                     static_cast<std::uint32_t>(document_size_));
        p = put_tag(p, "JSON");
        put_gltf_json(p, gltf_content{});
        p = little_endian::store_u32(p + document_size_, 0);
        put_tag(p, "BIN\0");
        return create_with(path, input, true, head.data(), head.size());
    }
    buffer_path_ = gltf_buffer_path(path);
    uri_ = uri_escaped(file_name(buffer_path_));
    // The buffer file must not be the input: looked at before anything is
    // created or emptied.
    if (input != platform::no_handle && platform::same_file(buffer_path_.c_str(), input)) {
        buffer_at_fault_ = true;
        return output_file::opened::same_file;
    }
    document_size_ = round_up_4(gltf_json_room(uri_.size(), name_.size()));
    document_text_.assign(document_size_, ' ');
    output_file::opened how = document_.create(path, input, true);
    if (how != output_file::opened::ok) return how;
    put_gltf_json(document_text_.data(), gltf_content{});
    if (!document_.write_now(document_text_.data(), document_size_))
        return output_file::opened::cannot_write;
    how = create_with(buffer_path_.c_str(), input, true, nullptr, 0);
    buffer_at_fault_ = how != output_file::opened::ok;
    return how;
}

// The values written for each corner, in the order of the vertex layout;
// false, and the triangle is left out, when one of them is not finite.
// Counts the normals replaced in `replaced`.
bool gltf_output::corner_rows(const corner_values& c, float (&rows)[3][vertex_weld::widest],
                              std::uint64_t& replaced) const noexcept {
    for (std::size_t corner = 0; corner < 3; ++corner)
        if (!finite_values(c.corner(corner), 3) || (uv_ && !finite_values(c.uv(corner), 2)))
            return false;
    float face[3] = {};
    bool face_known = false;
    for (std::size_t corner = 0; corner < 3; ++corner) {
        float* r = std::copy_n(c.corner(corner), 3, rows[corner]);
        if (normals_) {
            const float* n = c.normal(corner);
            if (!unit_length(n)) {
                if (!face_known) {
                    face_normal(c, face);
                    if (face[0] == 0 && face[1] == 0 && face[2] == 0) face[2] = 1;
                    face_known = true;
                }
                n = face;
                ++replaced;
            }
            r = std::copy_n(n, 3, r);
        }
        if (uv_) {
            const float* uv = c.uv(corner);
            r[0] = uv[0];
            r[1] = 1.0F - uv[1];
        }
    }
    return true;
}

void gltf_output::write(const triangle_record& rec) noexcept {
    const corner_values c(rec);
    float rows[3][vertex_weld::widest];
    std::uint64_t replaced = 0;
    if (!corner_rows(c, rows, replaced)) {
        ++left_out_;
        return;
    }
    if (weld_ ? put_welded(rows) : put_separate(rows)) normals_replaced_ += replaced;
}

// Whether a .glb file would pass its limit with `new_vertices` more
// vertices and `triangles` triangles in all.
bool gltf_output::over_limit(std::uint64_t new_vertices, std::uint64_t triangles) const noexcept {
    if (kind_ != container::glb) return false;
    const std::uint64_t indices = weld_ ? 12 * triangles : 0;
    return buffer_start_ + vertex_size_ * (vertices_ + new_vertices) + indices > glb_limit_;
}

bool gltf_output::put_separate(const float (&rows)[3][vertex_weld::widest]) noexcept {
    if (over_limit(3, triangles_ + 1)) {
        refuse("a GLB file holds at most 4294967295 bytes");
        return false;
    }
    const std::uint64_t in_file = out_.records_in_file();
    char* p = out_.room(3 * vertex_size_);
    if (out_.records_in_file() != in_file) {  // the buffer went to the file
        in_file_.add(pending_);
        pending_ = bounds{};
    }
    for (const auto& row : rows) {
        p = put_row(p, row, vertex_size_ / 4);
        pending_.add(row);
    }
    out_.end_record(p);
    ++triangles_;
    vertices_ += 3;
    return true;
}

// Writes the corners not seen before; false, and the triangle is not
// written, when a new vertex has no number or memory left, or the file no
// room.
bool gltf_output::put_welded(const float (&rows)[3][vertex_weld::widest]) noexcept {
    std::uint32_t index[3];
    bool added[3] = {};
    std::uint64_t new_vertices = 0;
    for (std::size_t corner = 0; corner < 3; ++corner) {
        index[corner] = weld_->find_or_add(rows[corner], added[corner]);
        if (index[corner] == vertex_weld::none) {
            refuse(weld_->full_text());
            return false;
        }
        if (added[corner]) ++new_vertices;
    }
    if (over_limit(new_vertices, triangles_ + 1)) {
        refuse("a GLB file holds at most 4294967295 bytes");
        return false;
    }
    if (!faces_.add(index)) {
        refuse("not enough memory for the welded triangles");
        return false;
    }
    char* p = out_.room(3 * vertex_size_);
    for (std::size_t corner = 0; corner < 3; ++corner)
        if (added[corner]) p = put_row(p, rows[corner], vertex_size_ / 4);
    out_.end_record(p);
    ++triangles_;
    vertices_ += new_vertices;
    return true;
}

// Appends the vertex numbers of the first `triangles` triangles; false when
// writing them failed.
bool gltf_output::put_indices(std::uint64_t triangles) noexcept {
    for (std::uint64_t n = 0; n < triangles; ++n) {
        std::uint32_t index[3];
        faces_.get(n, index);
        char* p = out_.room(sizeof index);
        for (std::uint32_t i : index) p = little_endian::store_u32(p, i);
        out_.end_bytes(p);
    }
    return out_.flush();
}

// The positions of the first `vertices` welded vertices.
void gltf_output::welded_bounds(std::uint64_t vertices) noexcept {
    final_ = bounds{};
    for (std::uint64_t n = 0; n < vertices; ++n) {
        const std::uint32_t* row = weld_->row(static_cast<std::uint32_t>(n));
        const float p[3] = {std::bit_cast<float>(row[0]), std::bit_cast<float>(row[1]),
                            std::bit_cast<float>(row[2])};
        final_.add(p);
    }
}

// The document, and for a .glb the file's length and the BIN chunk's, for
// what the file holds.
void gltf_output::put_document(std::uint64_t vertices, std::uint64_t triangles) noexcept {
    gltf_content content;
    content.normals = normals_;
    content.uv = uv_;
    content.indexed = weld_.has_value();
    content.vertices = vertices;
    content.triangles = triangles;
    content.uri = uri_;
    content.name = name_;
    std::copy_n(final_.min, 3, content.min);
    std::copy_n(final_.max, 3, content.max);
    char* document = document_text_.data();
    const std::size_t size = put_gltf_json(document, content);
    QUORVEL_ASSERT(size <= document_size_);
    std::fill(document + size, document + document_size_, ' ');
    if (kind_ == container::gltf) {
        if (document_.write_at(0, document, document_size_)) document_.cut_back(size);
        return;
    }
    const std::uint64_t document_at = glb_header_size + chunk_header_size;
    out_.write_at(document_at, document, document_size_);
    if (triangles > 0) {
        char length[4];
        little_endian::store_u32(length,
                                 static_cast<std::uint32_t>(out_.bytes_in_file() - buffer_start_));
        out_.write_at(document_at + document_size_, length, sizeof length);
    }
    char header[glb_header_size];
    put_glb_header(header, out_.bytes_in_file());
    out_.write_at(0, header, sizeof header);
}

// The vertices of the triangles in the file are there already: then come
// their indices (when welded) and the document with the counts. When the
// indices do not all fit (a full disk, a size limit), the buffer is cut
// back to the first triangles whose vertices and indices fit in the bytes
// that did reach the file, and those are written again; failing that, the
// file keeps no triangle.
bool gltf_output::finish() noexcept {
    keep_whole_records();
    std::uint64_t triangles = out_.records_in_file();
    std::uint64_t vertices = (out_.bytes_in_file() - buffer_start_) / vertex_size_;
    if (weld_) {
        if (!put_indices(triangles)) {
            triangles = triangles_that_fit(
                out_.bytes_reached() - buffer_start_, triangles, vertex_size_,
                3 * sizeof(std::uint32_t),
                [this](std::uint64_t n, std::uint32_t(&index)[3]) { faces_.get(n, index); },
                vertices);
            const std::uint64_t vertex_end = buffer_start_ + vertex_size_ * vertices;
            if (!out_.cut_back(vertex_end) || !put_indices(triangles)) triangles = 0;
        }
        welded_bounds(vertices);
    } else {
        if (triangles == triangles_) in_file_.add(pending_);
        final_ = in_file_;
    }
    if (triangles == 0) {
        vertices = 0;
        out_.cut_back(kind_ == container::glb ? buffer_start_ - chunk_header_size : 0);
    }
    triangles_in_file_ = triangles;
    finished_ = true;
    put_document(vertices, triangles);
    if (kind_ == container::glb) return close_file();
    platform::hold_stop_signals(true);
    const bool ok = settle_pair(triangles);
    platform::hold_stop_signals(false);
    return ok && !refused();
}

// A .gltf document and its buffer are one output: either there before (the
// document, or a buffer under its name) is kept with the other when the
// run failed, was stopped or met a failed write; else the buffer goes in
// first, then the document. A document without triangles names no buffer,
// and one that was there goes.
bool gltf_output::settle_pair(std::uint64_t triangles) noexcept {
    const bool keep = (document_.existed() || out_.existed()) &&
                      (run_failed_ || out_.ends_badly() || document_.ends_badly());
    pair_kept_ = keep;
    bool ok = true;
    if (keep || triangles == 0) {
        ok = out_.settle(true);
        if (!keep) platform::remove_file(buffer_path_.c_str());
    } else {
        ok = out_.settle(false);
    }
    // A buffer that could not take its place leaves the document before it.
    const bool buffer_placed =
        keep || triangles == 0 || out_.what_became() == output_file::fate::written;
    ok = document_.settle(keep || !buffer_placed) && ok;
    return ok;
}

}  // namespace quorvel
