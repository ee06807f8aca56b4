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
};

struct conversion {
    outcome how = outcome::done;
    std::int64_t written = 0;  // records handed to the writer
    int partial = 0;           // values of a trailing partial record, neither written nor counted
    input_stream::position bad_at{};  // with bad_text, glued, trailing: where the text is
    int bad_char = 0;                 // with bad_text: its first character
    strict_read strict{};             // with glued: the text of the numbers
};

// Reads every record of `in` and writes each complete one to `out`, the
// progress display following the number of each written (progress_relay.h).
//
// A record is written when all 24 values were read, also when the end of the
// input directly follows the 24th: dropping it would lose data. A read that
// stores fewer values ends the loop: at the end of the input they are a
// trailing partial record; otherwise the text there is no number, and every
// later read would stop at the same character.
//
// With `strict`, a number that runs into the next ends the run there, the
// record it is in not written, and so does a trailing partial record.
template <triangle_writer Writer>
conversion convert(input_stream& in, Writer& out, bool strict = false) {
    constexpr int full = static_cast<int>(record_values);
    triangle_record rec{};
    conversion run;
    strict_read found;
    progress_relay progress(in);  // the display is up to date once this returns
    for (;;) {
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
