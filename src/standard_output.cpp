#include "standard_output.h"

#include "platform.h"

namespace quorvel {

namespace {

// Set when standard output is the null device, where nothing printed can be
// seen, or when the program is to be quiet.
bool output_discarded = false;

}  // namespace

void standard_output_start(bool quiet) noexcept {
    output_discarded = quiet || platform::discards_output(platform::standard_output);
    platform::discard_after_stop(platform::standard_output);
}

bool progress_visible() noexcept { return !output_discarded; }

void print(std::string_view text) noexcept {
    if (output_discarded) return;
    char out[2048];
    std::size_t n = 0;
    for (char c : text) {
        if (n + 2 > sizeof out) {
            platform::write_all(platform::standard_output, out, n);
            n = 0;
        }
        if (c == '\n') out[n++] = '\r';
        out[n++] = c;
    }
    platform::write_all(platform::standard_output, out, n);
}

}  // namespace quorvel
