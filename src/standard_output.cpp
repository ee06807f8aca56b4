#include "standard_output.h"

namespace quorvel {

namespace {

platform::handle texts = platform::standard_output;
// Set when the texts would go to the null device, where nothing printed can
// be seen, or nowhere at all.
bool output_discarded = false;

}  // namespace

void standard_output_start(texts_to where) noexcept {
    if (where == texts_to::standard_error) texts = platform::standard_error;
    output_discarded = where == texts_to::nowhere || platform::discards_output(texts);
    platform::discard_after_stop(platform::standard_output);
}

platform::handle text_stream() noexcept { return texts; }

bool progress_visible() noexcept { return !output_discarded; }

void print(std::string_view text) noexcept {
    if (output_discarded) return;
    if (text.find('\n') == std::string_view::npos) {
        platform::write_all(texts, text.data(), text.size());
        return;
    }
    char out[2048];
    std::size_t n = 0;
    for (char c : text) {
        if (n + 2 > sizeof out) {
            platform::write_all(texts, out, n);
            n = 0;
        }
        if (c == '\n') out[n++] = '\r';
        out[n++] = c;
    }
    platform::write_all(texts, out, n);
}

}  // namespace quorvel
