// The text console: the terminal the user sits at, used only for clearing
// the screen and placing the cursor; nothing of that goes to standard
// output. Its display area is columns 1 to the terminal's width and rows 1
// to 25, 1-based, column first. Without a usable terminal every operation
// does nothing. One implementation per platform.
#pragma once

#include <string_view>

namespace quorvel {

// Opens the console and takes its width.
void console_open() noexcept;
// The width of the display area in columns, or 0 without a console.
int console_width() noexcept;
// Blanks the display area and homes the cursor.
void clear_screen() noexcept;
// Moves the cursor; a position outside the display area is ignored.
void place_cursor(int column, int row) noexcept;
// Whether the texts go to the console itself, where text printed after a
// placement shows at that place.
bool console_shows_texts() noexcept;
// place_cursor, then print. Where standard output is the console itself,
// both may go out as one write.
void place_and_print(int column, int row, std::string_view text) noexcept;

}  // namespace quorvel
