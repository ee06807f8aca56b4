// The record read: the next 24 values of the TRIANGLE file into a record.
#pragma once

#include <cstddef>

#include "input_stream.h"
#include "triangle_record.h"

namespace quorvel {

// Reads up to 24 values into rec, in field order, storing each as soon as it
// is read; fields not reached keep what they held. Returns the number of
// values stored, or -1 when the input ended before the first character of
// the first value. A read that stops early without the end of the input has
// met text that is no number; that character is left unread.
int read_record(input_stream& in, triangle_record& rec);

// What the strict read found besides the values.
struct strict_read {
    input_stream::position first_at{};  // where the record's first value begins
    // A number that runs straight into the next one: where the second
    // begins, and the text from the first one's start to the next white
    // space, cut at text_max bytes.
    static constexpr std::size_t text_max = input_stream::kept_max;
    bool glued = false;
    input_stream::position glued_at{};
    std::size_t text_size = 0;
    char text[text_max];
};

// read_record for --strict, where the text must be numbers separated by
// white space: a number followed directly by the start of another (a digit,
// a point or a sign: "1.2.3", "1-2") stops the read before that second
// number, with `found.glued` set and the first one stored; the text after
// it is then read on to the next white space. Also takes note of where the
// record begins.
int read_record_strict(input_stream& in, triangle_record& rec, strict_read& found);

// The TRIANGLE file holds one record a line (spread over several lines at
// most), so a record that begins inside the line on which the one before
// it ended shows that values were lost or added before it.
bool next_record_inside_line_slowly(input_stream& in);

// Called right after a record: whether a character that can begin a number
// follows on the line where the record ended. The white space up to that
// character is skipped, so that the stream is at the next record's first
// value when the answer is true. The usual case, a line feed next, costs
// one comparison.
inline bool next_record_inside_line(input_stream& in) {
    return !in.next_is_line_feed() && next_record_inside_line_slowly(in);
}

}  // namespace quorvel
