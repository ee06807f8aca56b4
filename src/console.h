// Standard output and the text console.
//
// Standard output is unbuffered: every print is handed to the system at once
// as one write, with each line feed written as CR LF. Failures to write it
// are ignored; they must not stop a conversion.
//
// The console is the terminal the user sits at, used only for clearing the
// screen and placing the cursor; nothing of that goes to standard output.
// Its display area is columns 1 to the terminal's width and rows 1 to 25,
// 1-based, column first. Without a usable terminal both operations do
// nothing.
#pragma once

#include <cstdint>
#include <string_view>

// Prints text on standard output.
void print(std::string_view text) noexcept;

// Looks at standard output and opens the console; call once at the start,
// before the stop signals are caught: after a stop both are given up.
void console_start() noexcept;
// Whether anything printed on standard output can be seen (it is not the
// null device).
bool progress_visible() noexcept;

// The terminal layer, one per platform.
// Opens the console and takes its width.
void console_open() noexcept;
// The width of the display area in columns, or 0 without a console.
int console_width() noexcept;
// Blanks the display area and homes the cursor.
void clear_screen() noexcept;
// Moves the cursor; a position outside the display area is ignored.
void place_cursor(int column, int row) noexcept;
// place_cursor, then print. Where standard output is the console itself,
// both may go out as one write.
void place_and_print(int column, int row, std::string_view text) noexcept;

// The progress display, at its four points of a conversion run.
void show_start() noexcept;                    // before the banner
void show_files_open() noexcept;               // the progress label
void show_record(std::int64_t number) noexcept;  // after a record is written
void show_summary(std::string_view line) noexcept;  // the summary, at the end
void show_error_place() noexcept;              // before an error message
