#include "gzip_inflate.h"

#include <new>

namespace quorvel {

namespace {

// zlib's window bits for gzip members only (no zlib or raw streams).
constexpr int gzip_only = 16 + MAX_WBITS;
constexpr Bytef gzip_magic = 0x1f;  // the first byte of every member

}  // namespace

gzip_inflate::gzip_inflate() noexcept : input_(new (std::nothrow) char[input_size]) {
    ready_ = input_ != nullptr && inflateInit2(&z_, gzip_only) == Z_OK;
}

gzip_inflate::~gzip_inflate() {
    if (ready_) inflateEnd(&z_);
}

void gzip_inflate::took(std::size_t n) noexcept {
    z_.next_in = reinterpret_cast<Bytef*>(input_.get());
    z_.avail_in = static_cast<uInt>(n);
}

// After a member: true when the bytes that follow begin the next one.
// Zero bytes after the last member are padding, as gzip takes them (up to
// the end of the file); anything else is damage.
bool gzip_inflate::next_member() noexcept {
    while (z_.avail_in > 0 && (padding_ || *z_.next_in == 0)) {
        if (*z_.next_in != 0) {
            fail("trailing garbage");
            return false;
        }
        padding_ = true;
        ++z_.next_in;
        --z_.avail_in;
    }
    if (z_.avail_in == 0) return false;
    if (*z_.next_in != gzip_magic) {
        fail("trailing garbage");
        return false;
    }
    inflateReset(&z_);
    member_done_ = false;
    return true;
}

void gzip_inflate::fail(const char* why) noexcept {
    failed_ = step::damaged;
    damage_ = why;
}

gzip_inflate::step gzip_inflate::inflate(char* to, std::size_t max, std::size_t& made) noexcept {
    made = 0;
    for (;;) {
        if (failed_ != step::text) return failed_;
        if (member_done_) {
            if (!next_member()) return failed_ != step::text ? failed_ : step::needs_input;
        }
        z_.next_out = reinterpret_cast<Bytef*>(to);
        z_.avail_out = static_cast<uInt>(max);
        const int result = ::inflate(&z_, Z_NO_FLUSH);
        made = max - z_.avail_out;
        switch (result) {
            case Z_OK:
                break;
            case Z_STREAM_END:
                member_done_ = true;
                break;
            case Z_BUF_ERROR:  // nothing more without new input
                if (made == 0) return step::needs_input;
                break;
            case Z_MEM_ERROR:
                failed_ = step::no_memory;
                break;
            default:
                fail(z_.msg != nullptr ? z_.msg : "unknown error");
                break;
        }
        // The text made before a failure is handed on first: it is as
        // sound as the text of the blocks before it.
        if (made > 0) return step::text;
    }
}

}  // namespace quorvel
