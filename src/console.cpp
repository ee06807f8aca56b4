// Standard output and the progress display. The terminal operations
// themselves are in console_posix.cpp.
#include "console.h"

#include <algorithm>
#include <charconv>

#include "platform.h"

namespace {

constexpr int progress_row = 7;
constexpr int count_column = 20;
constexpr std::string_view progress_label = "Processing line : ";

bool progress_shown = false;
// The row for an error message: below the progress line, or below the
// summary, however many rows that took on a narrow screen.
int error_row = progress_row + 1;
// Set when standard output is the null device: nothing printed can be seen.
bool output_discarded = false;

}  // namespace

void console_start() noexcept {
    output_discarded = platform::discards_output(platform::standard_output);
    platform::discard_after_stop(platform::standard_output);
    console_open();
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

void show_start() noexcept { clear_screen(); }

void show_files_open() noexcept {
    place_cursor(1, progress_row);
    print(progress_label);
    progress_shown = true;
}

void show_record(std::int64_t number) noexcept {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    place_and_print(count_column, progress_row, {digits, static_cast<std::size_t>(end - digits)});
}

// The summary wraps at the display's width; its line end then takes the
// cursor to the start of the row below its last character.
void show_summary(std::string_view line) noexcept {
    place_cursor(1, progress_row);
    print(line);
    const auto text = static_cast<int>(line.size()) - (line.ends_with('\n') ? 1 : 0);
    const int width = console_width();
    if (width > 0) error_row = progress_row + std::max(1, (text + width - 1) / width);
}

void show_error_place() noexcept {
    if (progress_shown) place_cursor(1, error_row);
}
