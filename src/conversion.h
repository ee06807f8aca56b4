// The record loop of a conversion run, the same for every output format.
#pragma once

#include <cstdint>

#include "input_stream.h"
#include "platform.h"
#include "progress_relay.h"
#include "triangle_input.h"
#include "triangle_writer.h"

namespace quorvel {

enum class outcome {
    done,         // the input ended
    bad_text,     // text that is no number, at bad_at
    read_error,   // the input's error() tells
    write_error,  // the writer's error() tells
    interrupted,  // a stop signal arrived
    glued,        // strict: a number runs into the next, at bad_at
    trailing,     // strict: values after the last complete record, from bad_at
    misaligned,   // strict: the record from bad_at ends inside a line, short or long of values
};

struct conversion {
    outcome how = outcome::done;
    std::int64_t written = 0;  // records handed to the writer
    int partial = 0;           // values of a trailing partial record, neither written nor counted
    input_stream::position bad_at{};  // with bad_text, glued, trailing: where the text is
    int bad_char = 0;                 // with bad_text: its first character
    strict_read strict{};             // with glued: the text of the numbers
    // Records that began inside the line on which the one before them ended
    // (not strict); the first of them is record first_inside, at inside_at.
    std::int64_t inside_line = 0;
    std::int64_t first_inside = 0;
    input_stream::position inside_at{};
    // With inside_line or misaligned: what the input had been read of held
    // carriage returns and no line feed, so its lines end with a carriage
    // return alone.
    bool lines_end_with_cr = false;
};

namespace conversion_detail {

inline bool lines_end_with_cr(const input_stream& in) {
    return in.saw_carriage_return() && !in.saw_line_feed();
}

// The next record begins inside a line: counted, and the first one placed.
[[gnu::noinline, gnu::cold]] inline void note_inside_line(conversion& run, const input_stream& in) {
    if (run.inside_line++ != 0) return;
    run.first_inside = run.written + 1;
    run.inside_at = in.where();
    run.lines_end_with_cr = lines_end_with_cr(in);
}

// Strict: the record just read is followed on its last line by another
// value, so it is short or long of values; it is not written.
[[gnu::noinline, gnu::cold]] inline void note_misaligned(conversion& run, const input_stream& in,
                                                         const strict_read& found) {
    run.how = outcome::misaligned;
    run.bad_at = found.first_at;
    run.lines_end_with_cr = lines_end_with_cr(in);
}

}  // namespace conversion_detail

// Reads every record of `in` and writes each complete one to `out`, the
// progress display following the number of each written (progress_relay.h).
//
// A record is written when all 24 values were read, also when the end of the
// input directly follows the 24th: dropping it would lose data. A read that
// stores fewer values ends the loop: at the end of the input they are a
// trailing partial record; otherwise the text there is no number, and every
// later read would stop at the same character.
//
// Every record but the first should begin a line. Without `strict`, those
// that begin inside one are counted, and the place of the first is kept.
// With `strict`, a number that runs into the next ends the run there, the
// record it is in not written, and so do a trailing partial record and a
// record that another value follows on its last line.
template <triangle_writer Writer>
conversion convert(input_stream& in, Writer& out, bool strict = false) {
    constexpr int full = static_cast<int>(record_values);
    triangle_record rec{};
    conversion run;
    strict_read found;
    progress_relay progress(in);  // the display is up to date once this returns
    for (;;) {
        if (!strict && run.written > 0 && next_record_inside_line(in))
            conversion_detail::note_inside_line(run, in);
        const int n = strict ? read_record_strict(in, rec, found) : read_record(in, rec);
        if (platform::stop_signal() != 0) {
            run.how = outcome::interrupted;
            break;
        }
        if (in.error() != 0) {
            run.how = outcome::read_error;
            break;
        }
        if (found.glued) {
            run.how = outcome::glued;
            run.bad_at = found.glued_at;
            run.strict = found;
            break;
        }
        if (n == full) {
            if (strict && next_record_inside_line(in)) {
                conversion_detail::note_misaligned(run, in, found);
                break;
            }
            out.write(rec);
            if (out.failed()) {
                run.how = outcome::write_error;
                break;
            }
            progress.written(++run.written);
        }
        if (in.eof()) {
            run.partial = n > 0 && n < full ? n : 0;
            if (strict && run.partial > 0) {
                run.how = outcome::trailing;
                run.bad_at = found.first_at;
            }
            break;
        }
        if (n != full) {
            run.how = outcome::bad_text;
            run.bad_at = in.where();
            run.bad_char = in.get();
            break;
        }
    }
    return run;
}

}  // namespace quorvel
