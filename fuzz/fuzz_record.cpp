// The record reader over arbitrary bytes. The first byte picks a block size
// (1 to 256 bytes), so that numbers, words, carriage returns and Ctrl-Z land
// on block boundaries; the rest is the file. The same bytes are read twice
// in lockstep, in small blocks and in one block, and both reads must agree
// on every result, every stored value's bits, the end-of-file indicator and
// the position reported for text that is no number. The strict read is
// held likewise against itself in both block sizes (also the text and place
// of numbers run together, and the place of each record), and against the
// plain read, which it follows value for value up to where it stops. A
// file that begins with the gzip magic bytes is read decompressed: both
// reads end alike, also with the same damage. The check for a record that
// begins inside a line gives the same answer and place in both block
// sizes, and changes nothing that the reads find.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "check.h"
#include "input_stream.h"
#include "triangle_input.h"

using namespace quorvel;

namespace {

// The most reads of n bytes: every read but the last takes a character of
// the text, and gzip data decompresses to at most 1032 times its size.
std::size_t most_reads(std::size_t n) { return 1100 * n + 2; }

bool same_bits(const triangle_record& a, const triangle_record& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool same_place(const input_stream& a, const input_stream& b) {
    const input_stream::position p = a.where(), q = b.where();
    return p.line == q.line && p.column == q.column;
}

// Whether the next record begins inside a line, on both streams alike.
bool inside_line_both(input_stream& split, input_stream& whole) {
    const bool inside = next_record_inside_line(split);
    check(inside == next_record_inside_line(whole), "same answer on a record inside a line");
    if (inside) check(same_place(split, whole), "same place of a record inside a line");
    check(split.eof() == whole.eof(), "same end-of-file indicator after the line check");
    return inside;
}

// One record read on each stream; false once the input has ended.
bool read_both(input_stream& split, input_stream& whole, triangle_record& a, triangle_record& b,
               bool& reported, bool first) {
    if (!first) inside_line_both(split, whole);
    const bool was_eof = split.eof();
    const int got = read_record(split, a);
    const int want = read_record(whole, b);
    check(got >= -1 && got <= 24, "read returns -1..24");
    check(got == want, "same result in small blocks and in one block");
    check(split.eof() == whole.eof(), "same end-of-file indicator");
    check(!was_eof || split.eof(), "end-of-file indicator never clears");
    check(got != -1 || split.eof() || split.error() != 0, "-1 only at the end of the input");
    check(same_bits(a, b), "same stored values");
    check(split.error() == whole.error(), "same read error in both block sizes");
    check(split.error() == 0 || split.error() == input_stream::damaged_data,
          "no read error from memory but damaged compressed data");
    if (split.eof() || split.error() != 0) return false;
    if (got < 24) {
        // Text that is no number: the run reports the first such place.
        if (!reported) check(same_place(split, whole), "same position of bad text");
        reported = true;
        check(split.get() == whole.get(), "same character left unread");
    }
    return true;
}

// The strict read in small blocks and in one block, and the plain read in
// one block, record by record, until the strict read stops.
void strict_reads(const char* text, std::size_t n, std::size_t chunk) {
    input_stream split(text, n, chunk);
    input_stream whole(text, n);
    input_stream plain(text, n);
    triangle_record a{}, b{}, c{};
    for (std::size_t calls = 0;; ++calls) {
        check(calls <= most_reads(n), "strict reading stops");
        strict_read fa, fb;
        const int got = read_record_strict(split, a, fa);
        const int want = read_record_strict(whole, b, fb);
        const int normal = read_record(plain, c);
        check(got == want && fa.glued == fb.glued, "strict: same result in both block sizes");
        check(same_bits(a, b), "strict: same stored values");
        check(fa.first_at.line == fb.first_at.line && fa.first_at.column == fb.first_at.column,
              "strict: same place of the record");
        for (int i = 0; i < got; ++i)
            check(a.*record_fields[static_cast<std::size_t>(i)] ==
                          c.*record_fields[static_cast<std::size_t>(i)] ||
                      a.*record_fields[static_cast<std::size_t>(i)] !=
                          a.*record_fields[static_cast<std::size_t>(i)],
                  "strict: the values of the plain read");
        if (fa.glued) {
            check(fa.text_size == fb.text_size && std::memcmp(fa.text, fb.text, fa.text_size) == 0,
                  "strict: same text of numbers run together");
            check(fa.glued_at.line == fb.glued_at.line && fa.glued_at.column == fb.glued_at.column,
                  "strict: same place of numbers run together");
            check(normal >= got, "strict: stops no later than the plain read");
            return;
        }
        check(got == normal, "strict: numbers apart read as by the plain read");
        if (got < 24) return;
        // A strict run ends at a record that another value follows on its
        // line; the plain stream is kept in step.
        const bool inside = inside_line_both(split, whole);
        check(next_record_inside_line(plain) == inside,
              "strict: same line check as the plain read");
        if (inside) return;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t chunk = std::size_t{1} + data[0];
    const char* text = reinterpret_cast<const char*>(data + 1);
    const std::size_t n = size - 1;

    input_stream split(text, n, chunk);
    input_stream whole(text, n);
    triangle_record a{}, b{};
    bool reported = false;
    // Every read but the last takes at least one character, or the bad
    // character after it is passed over.
    std::size_t calls = 0;
    while (read_both(split, whole, a, b, reported, calls == 0))
        check(++calls <= most_reads(n), "reading stops");

    check(read_record(split, a) == -1 && (split.eof() || split.error() != 0),
          "a read after the end returns -1");
    check(same_place(split, whole), "same position at the end");
    strict_reads(text, n, chunk);
    return 0;
}
