#include "conversion.h"

#include "console.h"
#include "platform.h"
#include "progress_relay.h"
#include "triangle_input.h"

// A record is written when all 24 values were read, also when the end of the
// input directly follows the 24th: dropping it would lose data. A read that
// stores fewer values ends the loop: at the end of the input they are a
// trailing partial record; otherwise the text there is no number, and every
// later read would stop at the same character.
conversion convert(input_stream& in, output_file& out, std::int64_t& x) {
    constexpr int full = static_cast<int>(record_values);
    triangle_record rec{};
    progress_relay progress;  // every number is shown before this returns
    for (;;) {
        const int n = read_record(in, rec);
        if (platform::stop_signal() != 0) return {outcome::interrupted};
        if (in.error() != 0) return {outcome::read_error};
        if (n == full) {
            out.write_line(rec);
            if (out.failed()) return {outcome::write_error};
            progress.written(x);
            ++x;
        }
        if (in.eof()) return {outcome::done, n > 0 && n < full ? n : 0};
        if (n != full) return {outcome::bad_text};
    }
}
