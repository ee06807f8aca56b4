// The raw triangle file: one line per triangle, the nine corner values in
// e-form separated by single blanks, each line ended by CR LF.
//
// Lines are formatted straight into one buffer that is written out in
// blocks; the file is never held whole in memory.
#pragma once

#include <cstddef>
#include <memory>

#include "triangle_record.h"

class output_file {
public:
    static constexpr std::size_t buffer_size = std::size_t{1} << 16;

    output_file();
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // Opens path for writing; an existing regular file is emptied, a missing
    // one created. Fails, leaving the file untouched, when path names the
    // same file as the open input file (also through a link): see
    // same_file().
    bool create(const char* path, int input);
    // True when create() refused because path names the input file.
    bool same_file() const noexcept { return same_file_; }

    // Appends the line of x1 x2 x3 y1 y2 y3 z1 z2 z3. After a failed write
    // nothing more is written; failed() tells.
    void write_line(const triangle_record& rec) noexcept {
        if (buffer_size - used_ < line_max) flush();
        append_line(rec);
    }

    // Writes out what the buffer holds; false on failure.
    bool flush() noexcept;
    // Flushes and closes; false when either failed.
    bool close() noexcept;

    bool failed() const noexcept { return error_ != 0; }
    // errno of the first failure, or 0.
    int error() const noexcept { return error_; }

private:
    static constexpr std::size_t line_max = 9 * 13 + 8 + 2;

    void append_line(const triangle_record& rec) noexcept;

    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    int fd_ = -1;
    int error_ = 0;
    bool same_file_ = false;
};
