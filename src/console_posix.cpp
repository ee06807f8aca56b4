// The console on Unix: the controlling terminal, driven by ECMA-48 control
// sequences written to /dev/tty, never to standard output. Both streams are
// written with direct system calls in program order, so a placement always
// reaches the terminal before the text printed after it.
#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "console.h"
#include "platform.h"
#include "standard_output.h"

namespace quorvel {

namespace {

constexpr int screen_rows = 25;

struct terminal {
    int fd = -1;
    int width = 0;
    bool is_stdout = false;  // the texts go to this same terminal
    // The last placement sent. While standard output goes elsewhere, nothing
    // else moves the cursor, and sending the same placement again changes
    // nothing on the screen.
    int column = 0, row = 0;
};
terminal tty;

bool terminal_usable() noexcept {
    const char* term = std::getenv("TERM");
    return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

void send(std::string_view seq) noexcept { platform::write_all(tty.fd, seq.data(), seq.size()); }

}  // namespace

void console_open() noexcept {
    if (!terminal_usable()) return;
    const int fd = ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return;
    struct winsize ws {};
    if (::ioctl(fd, TIOCGWINSZ, &ws) != 0 || ws.ws_col == 0) {
        ::close(fd);
        return;
    }
    tty.fd = fd;
    tty.width = ws.ws_col;
    platform::discard_after_stop(fd);
    // /dev/tty is a device of its own; the texts' stream is the same
    // terminal when it is the controlling terminal of this process's session.
    tty.is_stdout = ::isatty(text_stream()) == 1 && ::tcgetsid(text_stream()) == ::getsid(0);
}

int console_width() noexcept { return tty.fd >= 0 ? tty.width : 0; }

bool console_shows_texts() noexcept { return tty.fd >= 0 && tty.is_stdout; }

// Clears the whole screen, also any rows below the 25th.
void clear_screen() noexcept {
    if (tty.fd >= 0) send("\x1b[H\x1b[2J");
}

namespace {

// Longest placement: ESC [ row ; column H, with ints of up to 10 digits.
constexpr std::size_t placement_max = 2 + 10 + 1 + 10 + 1;

// Writes the placement to out, which has room for placement_max characters;
// returns its end, or out itself when the position is outside the area.
char* placement(int column, int row, char* out) noexcept {
    if (column < 1 || column > tty.width || row < 1 || row > screen_rows) return out;
    char* const stop = out + placement_max;
    char* p = out;
    *p++ = '\x1b';
    *p++ = '[';
    p = std::to_chars(p, stop, row).ptr;
    if (p != stop) *p++ = ';';
    p = std::to_chars(p, stop, column).ptr;
    if (p != stop) *p++ = 'H';
    return p;
}

}  // namespace

void place_cursor(int column, int row) noexcept {
    if (tty.fd < 0 || (!tty.is_stdout && column == tty.column && row == tty.row)) return;
    tty.column = column;
    tty.row = row;
    char seq[placement_max];
    send({seq, static_cast<std::size_t>(placement(column, row, seq) - seq)});
}

void place_and_print(int column, int row, std::string_view text) noexcept {
    char both[placement_max + 64];
    if (!tty.is_stdout || text.size() > 64 || text.find('\n') != std::string_view::npos) {
        place_cursor(column, row);
        print(text);
        return;
    }
    char* p = placement(column, row, both);
    p = std::copy(text.begin(), text.end(), p);
    platform::write_all(text_stream(), both, static_cast<std::size_t>(p - both));
}

}  // namespace quorvel
