#include "input_stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform.h"

namespace {

constexpr char carriage_return = '\r';
constexpr char end_of_file_byte = '\x1a';

// Removes every carriage return from [from, to); returns the new end.
char* drop_carriage_returns(char* from, char* to) noexcept {
    char* out = static_cast<char*>(std::memchr(from, carriage_return, static_cast<std::size_t>(to - from)));
    if (out == nullptr) return to;
    for (char* in = out + 1; in != to; ++in)
        if (*in != carriage_return) *out++ = *in;
    return out;
}

}  // namespace

input_stream::input_stream(int fd)
    : buffer_(new char[block_size]), next_(buffer_.get()), stop_(buffer_.get()), fd_(fd) {}

input_stream::input_stream(const char* data, std::size_t size, std::size_t chunk)
    : buffer_(new char[block_size]),
      next_(buffer_.get()),
      stop_(buffer_.get()),
      mem_(data),
      mem_left_(size),
      chunk_(std::clamp<std::size_t>(chunk, 1, block_size)) {}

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
        lines_before_ += static_cast<std::uint64_t>(std::count(base, stop_, '\n'));
        const void* last_lf = ::memrchr(base, '\n', static_cast<std::size_t>(stop_ - base));
        column_base_ = last_lf ? static_cast<std::uint64_t>(stop_ - static_cast<const char*>(last_lf) - 1)
                               : column_base_ + static_cast<std::uint64_t>(stop_ - base);
        next_ = stop_ = base;
        if (ended_) return false;

        std::size_t n = read_block(base);
        if (n == 0) { ended_ = true; return false; }
        if (const void* z = std::memchr(base, end_of_file_byte, n)) {
            n = static_cast<std::size_t>(static_cast<const char*>(z) - base);
            ended_ = true;
        }
        stop_ = drop_carriage_returns(base, base + n);
        if (stop_ != base) return true;
    }
}

// Up to one block of raw bytes; 0 at the end of the input or on error.
std::size_t input_stream::read_block(char* to) noexcept {
    if (fd_ < 0) {
        const std::size_t n = std::min(chunk_, mem_left_);
        std::memcpy(to, mem_, n);
        mem_ += n;
        mem_left_ -= n;
        return n;
    }
    const long n = platform::read_some(fd_, to, block_size);
    if (n >= 0) return static_cast<std::size_t>(n);
    error_ = errno;
    return 0;
}

input_stream::position input_stream::where() const noexcept {
    const char* base = buffer_.get();
    std::uint64_t line = lines_before_ + 1;
    const char* line_start = nullptr;
    for (const char* p = base; p != next_; ++p)
        if (*p == '\n') { ++line; line_start = p + 1; }
    const std::uint64_t column = line_start
        ? static_cast<std::uint64_t>(next_ - line_start)
        : column_base_ + static_cast<std::uint64_t>(next_ - base);
    return {line, column + 1};
}
