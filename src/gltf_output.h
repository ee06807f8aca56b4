// glTF 2.0, as one binary file (.glb) or as a JSON file with its buffer in
// a file beside it (.gltf and name.bin). Every binary field little-endian:
//
//   .glb
//   offset 0        "glTF", uint32 2, uint32 length of the whole file
//   offset 12       uint32 J, "JSON"; J bytes: the document (gltf_json.h),
//                   padded with blanks; J is fixed when the file is created
//   offset 20 + J   uint32 D, "BIN\0"; D bytes: the buffer   (no triangle:
//                                                            no BIN chunk)
//   .gltf           the document alone
//   name.bin        the buffer alone; no file without a triangle
//
//   the buffer      V vertices, 12 to 32 bytes each: float32 position x, y,
//                   z [, normal x, y, z] [, texture coordinate u, 1 - v];
//                   with --weld, then 3 uint32 vertex numbers a triangle
//
// Without welding triangle n uses vertices 3n, 3n+1 and 3n+2 and there are
// no indices. With welding a vertex is written when it is first seen, and
// the triangles' vertex numbers wait in memory until the end, 12 bytes a
// triangle. Two corners share a vertex when all of its written values are
// equal.
//
// What glTF cannot hold or requires: a triangle with a position, or a
// written texture coordinate, that is not finite is left out; a written
// normal whose length is off 1 by more than 0.00674 (in double, from the
// single values) becomes the triangle's face normal, or (0, 0, 1) when the
// triangle has no area. The document is written when the file is created
// and again, at the same length, when the run ends: the counts, the byte
// lengths and the positions' min and max. The mesh and the node bear the
// input's name. A .glb file holds at most
// 4,294,967,295 bytes; the triangle that would pass that is refused.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "face_list.h"
#include "gltf_json.h"
#include "triangle_writer.h"
#include "vertex_weld.h"

namespace quorvel {

class gltf_output : public writer_base {
public:
    static constexpr std::uint64_t most_glb_bytes = 0xffffffffU;

    enum class container { glb, gltf };

    // The mesh and its node are named after the input at input_path
    // (gltf_mesh_name). `glb_limit` lowers the largest .glb file, for tests.
    gltf_output(container kind, const mesh_options& options, std::string_view input_path = "-",
                std::uint64_t glb_limit = most_glb_bytes);

    // For .gltf, also creates the buffer file; refuses one that is the input
    // before creating anything (same_file, failed_path() names it).
    output_file::opened create(const char* path, platform::handle input);

    void write(const triangle_record& rec) noexcept;

    bool finish() noexcept;
    // The run ends in failure: a .gltf pair that was there before stays as
    // it was, document and buffer alike (either one there is the output).
    void run_failed() noexcept {
        writer_base::run_failed();
        run_failed_ = true;
    }

    // What became of the output: of a .gltf, its document and buffer alike.
    output_file::fate what_became() const noexcept {
        if (kind_ == container::glb) return writer_base::what_became();
        return pair_kept_ ? output_file::fate::kept : document_.what_became();
    }

    bool replaces_existing() const noexcept {
        return writer_base::replaces_existing() || document_.existed();
    }

    // The first failure of either file.
    bool failed() const noexcept { return writer_base::failed() || document_.failed(); }
    int error() const noexcept {
        return buffer_failed() ? writer_base::error() : document_.error();
    }
    const char* error_text() const noexcept {
        return buffer_failed() ? writer_base::error_text()
                               : platform::error_text(document_.error());
    }
    // The file a failure is about: the buffer file of a .gltf, or nullptr
    // for the output itself.
    const char* failed_path() const noexcept {
        return kind_ == container::gltf && (buffer_failed() || buffer_at_fault_)
                   ? buffer_path_.c_str()
                   : nullptr;
    }

    // Triangles safely in the file: once finished, those it holds.
    std::uint64_t records_in_file() const noexcept {
        return finished_ ? triangles_in_file_ : out_.records_in_file();
    }
    // Triangles left out for a value that is not finite, and normals
    // replaced, in the triangles kept.
    std::uint64_t left_out() const noexcept { return left_out_; }
    std::uint64_t normals_replaced() const noexcept { return normals_replaced_; }

private:
    // The smallest and largest position of a run of vertices.
    struct bounds {
        float min[3] = {};
        float max[3] = {};
        bool empty = true;
        void add(const float* p) noexcept;
        void add(const bounds& b) noexcept;
    };

    bool buffer_failed() const noexcept { return writer_base::failed(); }
    bool corner_rows(const corner_values& c, float (&rows)[3][vertex_weld::widest],
                     std::uint64_t& replaced) const noexcept;
    bool over_limit(std::uint64_t new_vertices, std::uint64_t triangles) const noexcept;
    bool put_separate(const float (&rows)[3][vertex_weld::widest]) noexcept;
    bool put_welded(const float (&rows)[3][vertex_weld::widest]) noexcept;
    bool put_indices(std::uint64_t triangles) noexcept;
    void welded_bounds(std::uint64_t vertices) noexcept;
    void put_document(std::uint64_t vertices, std::uint64_t triangles) noexcept;
    bool settle_pair(std::uint64_t triangles) noexcept;

    container kind_;
    bool normals_;
    bool uv_;
    std::size_t vertex_size_;  // bytes
    std::uint64_t glb_limit_;
    std::string buffer_path_;  // .gltf only
    std::string uri_;
    std::string name_;                // escaped
    std::size_t document_size_ = 0;   // J, fixed at create
    std::string document_text_;       // J bytes, for the document at the end
    std::uint64_t buffer_start_ = 0;  // where the buffer begins in out_
    output_file document_;            // .gltf only: out_ holds the buffer
    bool buffer_at_fault_ = false;    // the buffer file could not be created

    std::uint64_t triangles_ = 0;  // kept, written to out_
    std::uint64_t vertices_ = 0;
    std::uint64_t left_out_ = 0;
    std::uint64_t normals_replaced_ = 0;
    // Without welding: the positions of the triangles that reached the
    // file, and of those still in the buffer.
    bounds in_file_;
    bounds pending_;
    bounds final_;
    std::optional<vertex_weld> weld_;
    face_list faces_;  // with welding
    std::uint64_t triangles_in_file_ = 0;
    bool finished_ = false;
    bool run_failed_ = false;
    bool pair_kept_ = false;  // .gltf: what was there stays, document or buffer
};

}  // namespace quorvel
