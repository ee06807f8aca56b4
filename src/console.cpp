#include "console.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int screen_rows = 25;
constexpr int progress_row = 7;
constexpr int count_column = 20;
constexpr std::string_view progress_label = "Processing line : ";

struct console_state {
    int fd = -1;
    int width = 0;
    bool progress_shown = false;
};
console_state console;

// Writes all of [p, p + n) to fd; gives up quietly on failure.
void write_all(int fd, const char* p, std::size_t n) noexcept {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

bool terminal_usable() noexcept {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

}  // namespace

void print(std::string_view text) noexcept {
    char out[2048];
    std::size_t n = 0;
    for (char c : text) {
        if (n + 2 > sizeof out) { write_all(STDOUT_FILENO, out, n); n = 0; }
        if (c == '\n') out[n++] = '\r';
        out[n++] = c;
    }
    write_all(STDOUT_FILENO, out, n);
}

void console_open() noexcept {
    if (!terminal_usable()) return;
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct winsize ws {};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
        ::close(fd);
        return;
    }
    console.fd = fd;
    console.width = ws.ws_col;
}

void clear_screen() noexcept {
    if (console.fd < 0) return;
    constexpr std::string_view home_and_clear = "\x1b[H\x1b[2J";
    write_all(console.fd, home_and_clear.data(), home_and_clear.size());
}

void place_cursor(int column, int row) noexcept {
    if (console.fd < 0) return;
    if (column < 1 || column > console.width || row < 1 || row > screen_rows) return;
    // Both numbers are positive ints: at most 10 digits each.
    char seq[2 + 10 + 1 + 10 + 1];
    char* const stop = seq + sizeof seq;
    char* p = seq;
    *p++ = '\x1b';
    *p++ = '[';
    p = std::to_chars(p, stop, row).ptr;
    if (p != stop) *p++ = ';';
    p = std::to_chars(p, stop, column).ptr;
    if (p != stop) *p++ = 'H';
    write_all(console.fd, seq, static_cast<std::size_t>(p - seq));
}

void show_start() noexcept { clear_screen(); }

void show_files_open() noexcept {
    place_cursor(1, progress_row);
    print(progress_label);
    console.progress_shown = true;
}

void show_record(std::int64_t number) noexcept {
    place_cursor(count_column, progress_row);
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    print({digits, static_cast<std::size_t>(end - digits)});
}

void show_summary_place() noexcept { place_cursor(1, progress_row); }

void show_error_place() noexcept {
    if (console.progress_shown) place_cursor(1, progress_row + 1);
}
