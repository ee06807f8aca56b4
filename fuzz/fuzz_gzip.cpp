// gzip input against plain input. The first byte picks a block size (1 to
// 256 bytes), the second the compression level (0 to 9) and the number of
// members (one, or the text split in two at a place the third byte picks);
// the rest is the text. The text, compressed by zlib's deflate, read
// through the stream in that block size must give exactly the characters,
// the end-of-file indicator and the positions that the plain text gives
// read in one block. Then the compressed bytes with one byte changed (its
// place and bits from the text) are read too: they must end, at the end
// of the input or with the damage error, never any other.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "input_stream.h"

using namespace quorvel;

namespace {

std::string gzip_member(const char* text, std::size_t n, int level) {
    z_stream z{};
    check(deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK,
          "deflateInit2");
    std::string out(deflateBound(&z, static_cast<uLong>(n)) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text));
    z.avail_in = static_cast<uInt>(n);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    check(deflate(&z, Z_FINISH) == Z_STREAM_END, "deflate");
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

bool same_place(const input_stream& a, const input_stream& b) {
    const input_stream::position p = a.where(), q = b.where();
    return p.line == q.line && p.column == q.column;
}

void read_alike(const std::string& packed, std::size_t chunk, const char* text, std::size_t n) {
    input_stream gz(packed.data(), packed.size(), chunk);
    input_stream plain(text, n);
    for (;;) {
        const int c = gz.get();
        check(c == plain.get(), "the characters of the plain text");
        check(gz.eof() == plain.eof(), "the end where the plain text ends");
        check(gz.error() == 0, "no error from sound compressed data");
        if (c == input_stream::end) break;
        if (c == '\n') check(same_place(gz, plain), "the positions of the plain text");
    }
    check(same_place(gz, plain), "the same position at the end");
}

void read_damaged(std::string packed, std::size_t chunk, std::size_t at, int bits) {
    packed[at % packed.size()] ^= static_cast<char>(bits == 0 ? 1 : bits);
    input_stream gz(packed.data(), packed.size(), chunk);
    // No member decompresses to more than 1032 times its size.
    const std::size_t most = 1100 * packed.size() + 64;
    std::size_t got = 0;
    while (gz.get() != input_stream::end) check(++got <= most, "the damaged input ends");
    check(gz.eof() != (gz.error() != 0), "an end, or an error");
    check(gz.error() == 0 || gz.error() == input_stream::damaged_data, "only the damage error");
    check(gz.get() == input_stream::end, "nothing after the end");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const std::size_t chunk = std::size_t{1} + data[0];
    const int level = data[1] % 10;
    const bool two_members = data[1] >= 128;
    const char* text = reinterpret_cast<const char*>(data + 3);
    const std::size_t n = size - 3;
    // A text that itself begins with the magic bytes is gzip data when read
    // as it is: decompressed once, as zcat does, it is no plain text to
    // compare with.
    if (n >= 2 && data[3] == 0x1f && data[4] == 0x8b) return 0;

    std::string packed;
    if (two_members) {
        const std::size_t split = n == 0 ? 0 : data[2] % (n + 1);
        packed = gzip_member(text, split, level) + gzip_member(text + split, n - split, level);
    } else {
        packed = gzip_member(text, n, level);
    }
    read_alike(packed, chunk, text, n);
    read_damaged(packed, chunk, n == 0 ? data[2] : static_cast<std::size_t>(data[2]) * n,
                 n == 0 ? 1 : static_cast<unsigned char>(text[0]));
    return 0;
}
