// The console on Windows: the console window (CONOUT$), driven through the
// console API, never through standard output. Placing the cursor and writing
// standard output are both synchronous calls made in program order, so a
// placement always takes effect before the text printed after it.
//
// The display area starts at the top left cell of the screen buffer, where
// clear_screen puts the cursor (bringing it into view), and is as wide as
// the buffer, where written text wraps.
#include <windows.h>

#include "console.h"
#include "standard_output.h"

namespace quorvel {

namespace {

constexpr int screen_rows = 25;

struct console_window {
    HANDLE out = INVALID_HANDLE_VALUE;
    int width = 0;
    int rows = 0;   // screen_rows, or fewer in a smaller buffer
    WORD fill = 0;  // the colours at the cursor when the program started
};
console_window con;

bool console_usable() noexcept { return con.out != INVALID_HANDLE_VALUE; }

}  // namespace

void console_open() noexcept {
    const HANDLE h =
        CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(h, &info) || info.dwSize.X <= 0 || info.dwSize.Y <= 0) {
        CloseHandle(h);
        return;
    }
    con.out = h;
    con.width = info.dwSize.X;
    con.rows = info.dwSize.Y < screen_rows ? info.dwSize.Y : screen_rows;
    con.fill = static_cast<WORD>(info.wAttributes & 0xff);  // colours only
}

int console_width() noexcept { return console_usable() ? con.width : 0; }

bool console_shows_texts() noexcept {
    return console_usable() && platform::is_terminal(text_stream());
}

// Blanks the whole screen buffer, as the system's own "cls" does.
void clear_screen() noexcept {
    if (!console_usable()) return;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(con.out, &info)) return;
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    const COORD home{0, 0};
    DWORD done = 0;
    FillConsoleOutputCharacterW(con.out, L' ', cells, home, &done);
    FillConsoleOutputAttribute(con.out, con.fill, cells, home, &done);
    SetConsoleCursorPosition(con.out, home);
}

void place_cursor(int column, int row) noexcept {
    if (!console_usable()) return;
    if (column < 1 || column > con.width || row < 1 || row > con.rows) return;
    SetConsoleCursorPosition(con.out,
                             COORD{static_cast<SHORT>(column - 1), static_cast<SHORT>(row - 1)});
}

// The console API moves the cursor apart from the text, so the two stay
// separate calls.
void place_and_print(int column, int row, std::string_view text) noexcept {
    place_cursor(column, row);
    print(text);
}

}  // namespace quorvel
