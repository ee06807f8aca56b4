#include "progress_display.h"

#include <algorithm>
#include <charconv>

#include "console.h"
#include "platform.h"
#include "progress_relay.h"
#include "standard_output.h"

namespace quorvel {

namespace {

constexpr int progress_row = 7;
constexpr int count_column = 20;
constexpr std::string_view progress_label = "Processing line : ";

bool progress_shown = false;
// The progress line holds the cursor at its end, on a terminal (through the
// console, or as the texts' stream), until the summary ends it.
bool line_open = false;
bool line_on_terminal = false;
// The row for an error message: below the progress line, or below the
// summary, however many rows that took on a narrow screen.
int error_row = progress_row + 1;

thread_local std::atomic<std::int64_t>* job_records = nullptr;

}  // namespace

void show_as_job(std::atomic<std::int64_t>* records) noexcept { job_records = records; }

bool shown_as_job() noexcept { return job_records != nullptr; }

void console_start(texts_to where) noexcept {
    standard_output_start(where);
    if (where != texts_to::nowhere) console_open();
}

void show_start() noexcept { clear_screen(); }

void show_files_open() noexcept {
    if (job_records != nullptr) return;
    place_cursor(1, progress_row);
    print(progress_label);
    progress_shown = true;
    line_open = true;
    line_on_terminal = console_width() > 0 || platform::is_terminal(text_stream());
}

record_numbers record_numbers_shown() noexcept {
    if (job_records != nullptr) return record_numbers::latest;  // for the batch display
    if (!progress_visible()) return record_numbers::none;
    return console_shows_texts() ? record_numbers::latest : record_numbers::every;
}

void show_record(std::int64_t number) noexcept {
    if (job_records != nullptr) {
        job_records->store(number, std::memory_order_relaxed);
        return;
    }
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    place_and_print(count_column, progress_row, {digits, static_cast<std::size_t>(end - digits)});
}

// Where the texts do not go to the console, only the first placement moves
// its cursor; the numbers then run on from there.
void show_records(std::int64_t first, std::int64_t last) noexcept {
    constexpr std::size_t number_max = 20;  // digits of an int64_t, and its sign
    char block[std::size_t{1} << 15];
    std::size_t n = 0;
    place_cursor(count_column, progress_row);
    for (std::int64_t number = first; number <= last; ++number) {
        if (n + number_max > sizeof block) {
            print({block, n});
            n = 0;
        }
        n = static_cast<std::size_t>(std::to_chars(block + n, block + sizeof block, number).ptr -
                                     block);
    }
    print({block, n});
}

// The summary wraps at the display's width; its line end then takes the
// cursor to the start of the row below its last character.
void show_summary(std::string_view line) noexcept {
    if (job_records != nullptr) return;
    place_cursor(1, progress_row);
    print(line);
    line_open = false;
    const auto text = static_cast<int>(line.size()) - (line.ends_with('\n') ? 1 : 0);
    const int width = console_width();
    if (width > 0) error_row = progress_row + std::max(1, (text + width - 1) / width);
}

// Once a stop has given up the display, or without a console, the cursor
// cannot be placed: a line end on standard error then ends the progress
// line, so that the message starts a line of its own.
void show_error_place() noexcept {
    if (!progress_shown || job_records != nullptr) return;
    progress_relay::catch_up_active();
    if (console_width() > 0 && platform::stop_signal() == 0) {
        place_cursor(1, error_row);
        return;
    }
    if (line_open && line_on_terminal && platform::is_terminal(platform::standard_error))
        platform::write_all(platform::standard_error, "\r\n", 2);
    line_open = false;
}

}  // namespace quorvel
