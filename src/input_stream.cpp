#include "input_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "gzip_inflate.h"
#include "platform.h"

namespace quorvel {

namespace {

constexpr char carriage_return = '\r';
constexpr char end_of_file_byte = '\x1a';
constexpr char gzip_magic[2] = {'\x1f', '\x8b'};

char* find(char* from, char* to, char c) noexcept {
    void* at = std::memchr(from, c, static_cast<std::size_t>(to - from));
    return at ? static_cast<char*>(at) : to;
}

// Removes every carriage return from [from, to); returns the new end. The
// text between two of them moves down in one piece.
char* drop_carriage_returns(char* from, char* to) noexcept {
    char* out = find(from, to, carriage_return);
    for (char* in = out; in != to;) {
        char* const next = find(++in, to, carriage_return);
        std::memmove(out, in, static_cast<std::size_t>(next - in));
        out += next - in;
        in = next;
    }
    return out;
}

}  // namespace

// One byte more than a block, for the NUL after the text.
input_stream::input_stream(int fd)
    : buffer_(new char[block_size + 1]{}), next_(buffer_.get()), stop_(buffer_.get()), fd_(fd) {}

input_stream::input_stream(const char* data, std::size_t size, std::size_t chunk)
    : buffer_(new char[block_size + 1]{}),
      next_(buffer_.get()),
      stop_(buffer_.get()),
      mem_(data),
      mem_left_(size),
      chunk_(std::clamp<std::size_t>(chunk, 1, block_size)) {}

input_stream::~input_stream() = default;

// Adds the line feeds of a block that has been used up to the position.
void input_stream::count_lines(char* from, char* to) noexcept {
    char* line_start = nullptr;
    for (char* p = find(from, to, '\n'); p != to; p = find(p + 1, to, '\n')) {
        ++lines_before_;
        line_start = p + 1;
    }
    column_base_ = line_start ? static_cast<std::uint64_t>(to - line_start)
                              : column_base_ + static_cast<std::uint64_t>(to - from);
}

int input_stream::get_slow() noexcept {
    if (!ended_ && fill()) return static_cast<unsigned char>(*next_++);
    if (error_ == 0) eof_ = true;
    return end;
}

// Reads the next block into the buffer and applies the text rules. Returns
// false when no character is left.
bool input_stream::fill() noexcept {
    char* const base = buffer_.get();
    for (;;) {
        if (keep_from_ != nullptr) keep_block_tail();
        count_lines(base, stop_);
        next_ = stop_ = base;
        *stop_ = '\0';
        if (ended_) return false;

        std::size_t n = read_block(base);
        ++blocks_;
        if (n == 0) {
            ended_ = true;
            return false;
        }
        if (const void* z = std::memchr(base, end_of_file_byte, n)) {
            n = static_cast<std::size_t>(static_cast<const char*>(z) - base);
            ended_ = true;
        }
        stop_ = drop_carriage_returns(base, base + n);
        saw_carriage_return_ = saw_carriage_return_ || stop_ != base + n;
        *stop_ = '\0';
        if (stop_ != base) return true;
    }
}

// Up to one block of text; 0 at the end of the input or on error.
std::size_t input_stream::read_block(char* to) noexcept {
    if (gzip_) return read_compressed(to);
    if (!looked_) return first_block(to);
    return read_raw(to, block_size);
}

// The first block tells whether the file is compressed, by its first two
// bytes (which may come in two reads).
std::size_t input_stream::first_block(char* to) noexcept {
    looked_ = true;
    std::size_t n = read_raw(to, block_size);
    if (n == 1 && to[0] == gzip_magic[0]) n += read_raw(to + 1, block_size - 1);
    if (error_ != 0) return 0;
    if (n < 2 || to[0] != gzip_magic[0] || to[1] != gzip_magic[1]) return n;
    gzip_.reset(new (std::nothrow) gzip_inflate);
    if (!gzip_ || !gzip_->ready()) {
        error_ = ENOMEM;
        return 0;
    }
    std::memcpy(gzip_->room(), to, n);
    gzip_->took(n);
    return read_compressed(to);
}

// Up to one block of decompressed text, read from the file as it is
// needed. The file may end only between two members.
std::size_t input_stream::read_compressed(char* to) noexcept {
    const std::size_t max = fd_ < 0 ? chunk_ : block_size;
    for (;;) {
        std::size_t made = 0;
        switch (gzip_->inflate(to, max, made)) {
            case gzip_inflate::step::text:
                return made;
            case gzip_inflate::step::damaged:
                damaged(gzip_->damage());
                return 0;
            case gzip_inflate::step::no_memory:
                error_ = ENOMEM;
                return 0;
            case gzip_inflate::step::needs_input:
                break;
        }
        const std::size_t n = read_raw(gzip_->room(), gzip_->room_size());
        if (n > 0) {
            gzip_->took(n);
            continue;
        }
        if (error_ == 0 && !gzip_->between_members()) damaged("unexpected end of file");
        return 0;
    }
}

// Up to max bytes of the file itself (at most a chunk from memory); 0 at
// its end or on error, and every time after.
std::size_t input_stream::read_raw(char* to, std::size_t max) noexcept {
    if (raw_ended_) return 0;
    std::size_t n = 0;
    if (fd_ < 0) {
        n = std::min({max, chunk_, mem_left_});
        std::memcpy(to, mem_, n);
        mem_ += n;
        mem_left_ -= n;
    } else {
        if (wait_hook_.call != nullptr && !platform::input_ready(fd_))
            wait_hook_.call(wait_hook_.context);
        const long got = platform::read_some(fd_, to, max);
        if (got < 0) error_ = errno;
        n = got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    raw_ended_ = n == 0;
    return n;
}

void input_stream::damaged(const char* why) noexcept {
    error_ = damaged_data;
    (void)std::snprintf(damage_, sizeof damage_, "compressed data is damaged: %s", why);
}

const char* input_stream::error_text() const noexcept {
    return error_ == damaged_data ? damage_ : platform::error_text(error_);
}

// Before the block is read over: the text kept in it, and keeping goes on
// from the start of the next.
void input_stream::keep_block_tail() noexcept {
    const auto n = std::min(static_cast<std::size_t>(stop_ - keep_from_), kept_max - kept_size_);
    std::memcpy(kept_ + kept_size_, keep_from_, n);
    kept_size_ += n;
    keep_from_ = buffer_.get();
}

std::size_t input_stream::take_kept(const char* upto, char* to) noexcept {
    if (keep_from_ == nullptr) return 0;
    std::memcpy(to, kept_, kept_size_);
    const auto n = std::min(static_cast<std::size_t>(upto - keep_from_), kept_max - kept_size_);
    std::memcpy(to + kept_size_, keep_from_, n);
    keep_from_ = nullptr;
    return kept_size_ + n;
}

bool input_stream::saw_line_feed() const noexcept {
    return lines_before_ != 0 ||
           std::memchr(buffer_.get(), '\n', static_cast<std::size_t>(stop_ - buffer_.get())) !=
               nullptr;
}

input_stream::position input_stream::where() const noexcept {
    char* const base = buffer_.get();
    if (counted_.block != blocks_ || counted_.to == nullptr || counted_.to > next_)
        counted_ = {base, lines_before_ + 1, nullptr, blocks_};
    for (char* p = find(counted_.to, next_, '\n'); p != next_; p = find(p + 1, next_, '\n')) {
        ++counted_.line;
        counted_.line_start = p + 1;
    }
    counted_.to = next_;
    const std::uint64_t column = counted_.line_start
                                     ? static_cast<std::uint64_t>(next_ - counted_.line_start)
                                     : column_base_ + static_cast<std::uint64_t>(next_ - base);
    return {counted_.line, column + 1};
}

}  // namespace quorvel
