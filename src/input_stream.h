// The TRIANGLE file as a stream of characters.
//
// The file is read in blocks. Each block gets the file's text rules before
// any character of it is delivered: every carriage return is removed, and
// the first Ctrl-Z byte ends the input (nothing after it is ever read).
// The stream delivers one character at a time, can take back the character
// it delivered last, and keeps the end-of-file indicator: set by the first
// request that finds the input used up, and never cleared.
//
// Input that begins with the gzip magic bytes (1F 8B), whatever its name,
// is decompressed on the way (gzip_inflate.h): the rules, the characters
// and the positions are those of the decompressed text, and damaged or cut
// compressed data is a read error.
//
// The text of the current block is always followed by a NUL byte in the
// buffer, so that a scanner working on the block directly (input_cursor::
// block) can run until a character does not fit without checking the
// bounds at every step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "checks.h"

namespace quorvel {

class gzip_inflate;

class input_stream {
public:
    static constexpr std::size_t block_size = std::size_t{1} << 16;
    static constexpr int end = -1;

    // Reads the open file descriptor fd (not owned) in blocks.
    explicit input_stream(int fd);
    // Reads size bytes at data, chunk bytes per block (tests and fuzzing use
    // small chunks so that numbers straddle block boundaries).
    input_stream(const char* data, std::size_t size, std::size_t chunk = block_size);

    ~input_stream();
    input_stream(const input_stream&) = delete;
    input_stream& operator=(const input_stream&) = delete;

    // The next character, or end (setting the end-of-file indicator, or the
    // error when the file could not be read).
    int get() noexcept {
        if (next_ != stop_) return static_cast<unsigned char>(*next_++);
        return get_slow();
    }
    // Takes back the character that get() returned last (not end).
    void unget() noexcept {
        QUORVEL_ASSERT(next_ != buffer_.get());
        --next_;
    }

    // Called right before a read of the file that would wait for input to
    // come (a pipe or terminal with nothing to read yet), with `context`;
    // none when call is null.
    struct wait_hook {
        void (*call)(void* context) noexcept = nullptr;
        void* context = nullptr;
    };
    void before_waiting(wait_hook hook) noexcept { wait_hook_ = hook; }
    // Whether the next character is a line feed, without taking it: false
    // also at the end of the current block (the NUL there).
    bool next_is_line_feed() const noexcept { return *next_ == '\n'; }
    // Whether the blocks read so far held a carriage return (removed), and
    // whether they held a line feed.
    bool saw_carriage_return() const noexcept { return saw_carriage_return_; }
    bool saw_line_feed() const noexcept;

    bool eof() const noexcept { return eof_; }
    // errno of a failed read, damaged_data for compressed data that is
    // damaged or cut short, or 0.
    static constexpr int damaged_data = -1;
    int error() const noexcept { return error_; }
    // The cause of a failed read, for its message.
    const char* error_text() const noexcept;

    // 1-based line and column of the character that get() would return next
    // (after the carriage returns have been removed). Asked again further
    // on in the same block, it goes on from where it counted last, so that
    // asking once per record costs one pass over the text.
    struct position {
        std::uint64_t line, column;
    };
    position where() const noexcept;

    // Keeps the text from `at`, a place in the current block, on, also
    // across blocks, up to kept_max bytes: for a message that shows it.
    static constexpr std::size_t kept_max = 64;
    void keep_from(const char* at) noexcept {
        keep_from_ = at;
        kept_size_ = 0;
    }
    // The text kept up to `upto` in the current block, into `to` (room for
    // kept_max bytes); returns its size. Keeping ends.
    std::size_t take_kept(const char* upto, char* to) noexcept;

private:
    friend class input_cursor;
    int get_slow() noexcept;
    bool fill() noexcept;
    void count_lines(char* from, char* to) noexcept;
    std::size_t read_block(char* to) noexcept;
    std::size_t first_block(char* to) noexcept;
    std::size_t read_compressed(char* to) noexcept;
    std::size_t read_raw(char* to, std::size_t max) noexcept;
    void damaged(const char* why) noexcept;

    std::unique_ptr<char[]> buffer_;
    char* next_ = nullptr;
    char* stop_ = nullptr;

    int fd_ = -1;
    const char* mem_ = nullptr;
    std::size_t mem_left_ = 0;
    std::size_t chunk_ = block_size;

    wait_hook wait_hook_{};

    bool eof_ = false;
    bool ended_ = false;  // no more blocks: Ctrl-Z met, end of file, or error
    bool saw_carriage_return_ = false;
    int error_ = 0;

    bool raw_ended_ = false;  // the file itself is used up, or failed
    bool looked_ = false;     // whether it is compressed is known
    std::unique_ptr<gzip_inflate> gzip_;
    char damage_[96] = {};

    // Line feeds in the blocks already passed, and the column at which the
    // current block starts.
    std::uint64_t lines_before_ = 0;
    std::uint64_t column_base_ = 0;
    std::uint64_t blocks_ = 0;  // read so far

    const char* keep_from_ = nullptr;  // null when not keeping
    std::size_t kept_size_ = 0;
    char kept_[kept_max] = {};
    void keep_block_tail() noexcept;

    // Where where() stopped counting in the current block: the place, its
    // line, and the start of that line in the block (null when it began in
    // an earlier block).
    struct counted {
        char* to = nullptr;
        std::uint64_t line = 0;
        const char* line_start = nullptr;
        std::uint64_t block = 0;
    };
    mutable counted counted_;
};

// The stream's position held in local variables, for the tight loops of the
// number reader: the same get() and unget(), without loading and storing the
// stream's position at every character. The stream is brought up to date
// when the cursor ends; use no other access to the stream meanwhile.
class input_cursor {
public:
    explicit input_cursor(input_stream& in) noexcept : in_(in), next_(in.next_), stop_(in.stop_) {}
    ~input_cursor() { in_.next_ = next_; }
    input_cursor(const input_cursor&) = delete;
    input_cursor& operator=(const input_cursor&) = delete;

    int get() noexcept {
        if (next_ != stop_) return static_cast<unsigned char>(*next_++);
        in_.next_ = next_;
        const int c = in_.get_slow();
        next_ = in_.next_;
        stop_ = in_.stop_;
        return c;
    }
    void unget() noexcept {
        QUORVEL_ASSERT(next_ != in_.buffer_.get());
        --next_;
    }

    // The rest of the current block, [block(), block_end()); *block_end() is
    // NUL. skip_to(p) moves the position to p within that range.
    const char* block() const noexcept { return next_; }
    // input_stream::keep_from and take_kept, at the cursor's place.
    void keep_text() noexcept { in_.keep_from(next_); }
    std::size_t take_kept(char* to) noexcept { return in_.take_kept(next_, to); }
    const char* block_end() const noexcept { return stop_; }
    void skip_to(const char* p) noexcept {
        QUORVEL_ASSERT(p >= next_ && p <= stop_);
        next_ += p - next_;
    }

private:
    input_stream& in_;
    char* next_;
    char* stop_;
};

}  // namespace quorvel
