// What every output format offers the record loop. Each format is one
// writer class of three steps:
//
//   create(path, input)  opens the output (never the input file itself) and
//                        writes what comes before the first triangle;
//   write(record)        appends one triangle, its corners (x1, x2, x3),
//                        (y1, y2, y3) and (z1, z2, z3);
//   finish()             completes the file (counts, closing part), flushes
//                        and closes it: the result is a file that the
//                        format's readers open, holding every triangle that
//                        reached the disk, however the run ended.
//
// run_failed(), before finish(), tells that the run ends in failure: an
// output file that was there before then stays as it was (output_file.h),
// and what_became() tells, after finish(), what became of the output.
//
// failed() and error() tell the first failure of a write; records_in_file()
// how many triangles are safely in the file. The record loop is a template
// over the writer, so the call per record is direct.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>

#include "mesh_options.h"
#include "output_file.h"
#include "platform.h"
#include "triangle_record.h"

namespace quorvel {

template <class W>
concept triangle_writer = requires(W& w, const W& cw, const triangle_record& rec, const char* path,
                                   platform::handle input) {
    { w.create(path, input) } -> std::same_as<output_file::opened>;
    { w.write(rec) }
    noexcept;
    { w.finish() }
    noexcept->std::same_as<bool>;
    { cw.failed() }
    noexcept->std::same_as<bool>;
    { cw.error() }
    noexcept->std::same_as<int>;
    { cw.error_text() }
    noexcept->std::same_as<const char*>;
    { cw.records_in_file() }
    noexcept->std::same_as<std::uint64_t>;
    { w.run_failed() }
    noexcept;
    { cw.what_became() }
    noexcept->std::same_as<output_file::fate>;
};

// The parts every writer has alike: the output file and its failure, which
// is a failed write or a triangle the format has no room for.
class writer_base {
public:
    bool failed() const noexcept { return refused_ != nullptr || out_.failed(); }
    int error() const noexcept { return out_.error(); }
    const char* error_text() const noexcept {
        return refused_ != nullptr && !out_.failed() ? refused_
                                                     : platform::error_text(out_.error());
    }
    std::uint64_t records_in_file() const noexcept { return out_.records_in_file(); }
    void run_failed() noexcept { out_.run_failed(); }
    output_file::fate what_became() const noexcept { return out_.what_became(); }
    // Whether a regular file was there under the output's name.
    bool replaces_existing() const noexcept { return out_.existed(); }

protected:
    // A triangle was refused, for the reason `why` (a lasting text): the
    // file is full by the format's own limits.
    void refuse(const char* why) noexcept { refused_ = why; }
    bool refused() const noexcept { return refused_ != nullptr; }

    // The first step of every writer: opens the output and writes what comes
    // before the first triangle (n bytes at `header`; none for n of 0).
    output_file::opened create_with(const char* path, platform::handle input, bool must_seek,
                                    const void* header, std::size_t n) {
        const output_file::opened how = out_.create(path, input, must_seek);
        if (how != output_file::opened::ok || n == 0) return how;
        return out_.write_now(header, n) ? how : output_file::opened::cannot_write;
    }
    // The start of every finish: whatever the buffer holds goes to the file,
    // which after a failed write is cut back to its last whole triangle.
    void keep_whole_records() noexcept {
        if (!out_.flush()) out_.cut_to_last_record();
    }
    // The end of every finish: closes the file; false when anything failed.
    bool close_file() noexcept { return out_.close() && !refused(); }

    output_file out_;

private:
    const char* refused_ = nullptr;
};

// A stage between the record loop and a writer (a transform, a tally):
// everything but write() is the writer's own, handed on unchanged.
template <triangle_writer Writer>
class writer_stage {
public:
    explicit writer_stage(Writer& out) noexcept : out_(&out) {}

    output_file::opened create(const char* path, platform::handle input) {
        return out_->create(path, input);
    }
    bool finish() noexcept { return out_->finish(); }
    bool failed() const noexcept { return out_->failed(); }
    int error() const noexcept { return out_->error(); }
    const char* error_text() const noexcept { return out_->error_text(); }
    std::uint64_t records_in_file() const noexcept { return out_->records_in_file(); }
    void run_failed() noexcept { out_->run_failed(); }
    output_file::fate what_became() const noexcept { return out_->what_became(); }

protected:
    Writer* out_;
};

// A record's values by corner. The record holds them corner by corner:
// x1 x2 x3 is corner 0's position, a1 a2 a3 its normal and misc1 misc2 its
// texture coordinate (u, v); the next three, three and two values are
// corner 1's, and so on.
struct corner_values {
    float v[record_values];
    explicit corner_values(const triangle_record& r) noexcept
        : v{r.x1, r.x2, r.x3,    r.y1,    r.y2,    r.y3,    r.z1,    r.z2,
            r.z3, r.a1, r.a2,    r.a3,    r.b1,    r.b2,    r.b3,    r.c1,
            r.c2, r.c3, r.misc1, r.misc2, r.misc3, r.misc4, r.misc5, r.misc6} {}
    // Corner 0, 1 or 2: its position x, y, z; its normal x, y, z; its
    // texture coordinate u, v.
    const float* corner(std::size_t i) const noexcept { return v + 3 * i; }
    const float* normal(std::size_t i) const noexcept { return v + corner_value_count + 3 * i; }
    const float* uv(std::size_t i) const noexcept { return v + 2 * corner_value_count + 2 * i; }
};

}  // namespace quorvel
