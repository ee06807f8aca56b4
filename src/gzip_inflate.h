// gzip data (RFC 1952) decompressed by zlib, a block at a time, into the
// caller's buffer: every member of the input one after another, as a
// single text, each member checked against its CRC-32 and length. Zero
// bytes after the last member are padding; any other byte there that does
// not begin a member is damage.
//
// The caller hands over compressed bytes through room() and took(), and
// asks for text with inflate(); text that can be made without new input
// always comes before a request for more, so nothing waits for input
// while decompressed text is held back. Memory is fixed: zlib's 32 KiB
// window and state, and one input block.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <memory>

namespace quorvel {

class gzip_inflate {
public:
    static constexpr std::size_t input_size = std::size_t{1} << 16;

    gzip_inflate() noexcept;
    ~gzip_inflate();
    gzip_inflate(const gzip_inflate&) = delete;
    gzip_inflate& operator=(const gzip_inflate&) = delete;

    // False when there was no memory for zlib's state or the input block.
    bool ready() const noexcept { return ready_; }

    // Room for compressed bytes (room_size() of them, only when the bytes
    // handed over before are used up); took(n) hands over the first n.
    char* room() noexcept { return input_.get(); }
    std::size_t room_size() const noexcept { return input_size; }
    void took(std::size_t n) noexcept;

    enum class step {
        text,         // `made` bytes of text (at least one)
        needs_input,  // the compressed bytes are used up
        damaged,      // damage() says what zlib found
        no_memory,
    };
    // Up to `max` bytes of text into `to`. After damaged or no_memory,
    // every later call gives the same.
    step inflate(char* to, std::size_t max, std::size_t& made) noexcept;

    // Whether the input may end here: the last member is complete and no
    // byte of a next one has come (zero bytes after it are padding).
    bool between_members() const noexcept { return member_done_ && z_.avail_in == 0; }
    // What zlib found damaged, in its words.
    const char* damage() const noexcept { return damage_; }

private:
    bool next_member() noexcept;
    void fail(const char* why) noexcept;

    z_stream z_{};
    std::unique_ptr<char[]> input_;
    bool ready_ = false;
    bool member_done_ = false;
    bool padding_ = false;      // zero bytes after the last member
    step failed_ = step::text;  // damaged or no_memory once failed
    const char* damage_ = "";
};

}  // namespace quorvel
