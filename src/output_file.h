// The output file as every writer sees it: bytes appended through one block
// buffer, a few bytes rewritten in place (the counts of a header), and a
// tally of how many whole records have reached the file.
//
// Writers ask for room for a whole record before they format it, so the
// buffer holds whole records only whenever it is written out, and it notes
// where each ends. After a failed write (a full disk, a size limit) the
// records that went through in full are counted, and the file can be cut
// back to the last of them: what stays is never half a record.
//
// An existing regular file is replaced only by a complete run: the bytes
// go to a file of the run's own (platform::open_output), which takes its
// place when the file is closed after a run that neither failed, nor was
// stopped, nor met a failed write. Any other run leaves the file that was
// there as it was and removes its own; where there was none, its own file
// becomes the output, holding the records that reached it. Standard output,
// devices and FIFOs are written as the run goes; the counts of standard
// output are rewritten relative to where the output began, and a reader of
// it that went away ends the process as SIGPIPE would (status 141).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "checks.h"
#include "platform.h"

namespace quorvel {

class output_file {
public:
    static constexpr std::size_t buffer_size = std::size_t{1} << 16;

    enum class opened {
        ok,
        cannot_open,   // error() tells why
        same_file,     // the path names the input file (also through a link)
        cannot_seek,   // a pipe or terminal where the format must go back
        cannot_write,  // what comes before the first record could not be written
    };

    output_file();
    ~output_file();
    output_file(const output_file&) = delete;
    output_file& operator=(const output_file&) = delete;

    // Opens path for writing; a missing file is created. Every refusal
    // leaves an existing file as it was.
    opened create(const char* path, platform::handle input, bool must_seek);

    // Writes bytes that belong to no record (a header) straight to the file.
    bool write_now(const void* from, std::size_t n) noexcept;

    // Room for n bytes (at most buffer_size) at the end of the buffer.
    char* room(std::size_t n) noexcept {
        QUORVEL_ASSERT(n <= buffer_size);
        if (buffer_size - used_ < n || pending_ == most_pending) flush();
        return buffer_.get() + used_;
    }
    // The bytes placed at room() up to `end` complete one record.
    void end_record(char* end) noexcept {
        QUORVEL_ASSERT(end >= buffer_.get() + used_ && end <= buffer_.get() + buffer_size);
        QUORVEL_ASSERT(pending_ < most_pending);
        used_ = static_cast<std::size_t>(end - buffer_.get());
        ends_[pending_++] = static_cast<std::uint32_t>(used_);
    }
    // The bytes placed at room() up to `end` belong to no record.
    void end_bytes(char* end) noexcept { used_ = static_cast<std::size_t>(end - buffer_.get()); }

    // Writes out what the buffer holds; false when this or an earlier write
    // failed. After a failure nothing more is appended until the file has
    // been cut back.
    bool flush() noexcept;
    // Writes n bytes at offset of the file, wherever the end is.
    bool write_at(std::uint64_t offset, const void* from, std::size_t n) noexcept;
    // After a failure: cuts a file on disk back to its last whole record, so
    // that appending can go on from there; false when that is not possible.
    // error() still tells the first failure.
    bool cut_to_last_record() noexcept { return cut_back(bytes_in_file_); }
    // The same, back to `size` bytes (at most bytes_in_file()).
    bool cut_back(std::uint64_t size) noexcept;
    // The run ends in failure: close() leaves a file that was there before
    // as it was.
    void run_failed() noexcept { run_failed_ = true; }
    // Flushes and closes; with the stop signals held, the run's own file
    // then takes the place of the output, or is removed when keeps_previous().
    // False when anything failed since the file was created.
    bool close() noexcept;
    // Whether the run failed, a stop signal came or a write failed.
    bool ends_badly() const noexcept;
    // Whether close() leaves the file that was there as it was: there was
    // one, and the run ends badly.
    bool keeps_previous() const noexcept { return target_.existed && ends_badly(); }
    // Flushes and closes as close() does, but keeps the previous file or
    // not as told; for a writer of two files that settles both alike. Call
    // with the stop signals held.
    bool settle(bool keep_previous) noexcept;
    // Whether a regular file was there under the output's name.
    bool existed() const noexcept { return target_.existed; }

    // What became of the output, once closed.
    enum class fate {
        written,  // it holds what reached it: the run's own file, or the bytes written as it went
        kept,     // the file that was there before stays as it was
        removed,  // the run's own file is gone and none was there before
        spoiled,  // copying over a file in place failed part of the way
    };
    fate what_became() const noexcept { return fate_; }
    bool kept_previous() const noexcept { return fate_ == fate::kept; }

    // Records, and bytes, that have reached the file in full.
    std::uint64_t records_in_file() const noexcept { return records_in_file_; }
    std::uint64_t bytes_in_file() const noexcept { return bytes_in_file_; }
    // The most bytes the file has held, a record that went through in part
    // included: what a full disk or a size limit let through.
    std::uint64_t bytes_reached() const noexcept { return bytes_reached_; }

    bool failed() const noexcept { return error_ != 0; }
    // errno of the first failure, or 0.
    int error() const noexcept { return error_; }

private:
    // Records in the buffer at most; a buffer of smaller records is written
    // out when this many wait.
    static constexpr std::size_t most_pending = buffer_size / 16;

    void fail() noexcept;
    void count_written(std::size_t done) noexcept;

    std::unique_ptr<char[]> buffer_;
    std::unique_ptr<std::uint32_t[]> ends_;  // where each record in the buffer ends
    std::size_t used_ = 0;
    std::size_t pending_ = 0;  // records in the buffer
    std::uint64_t records_in_file_ = 0;
    std::uint64_t bytes_in_file_ = 0;
    std::uint64_t bytes_reached_ = 0;
    std::uint64_t start_ = 0;  // where the output began in the file (standard output)
    platform::handle fd_ = platform::no_handle;
    platform::output_target target_;
    int error_ = 0;
    bool broken_ = false;  // a write failed and the file was not cut back since
    bool run_failed_ = false;
    fate fate_ = fate::written;
};

}  // namespace quorvel
