// The console on Unix: the controlling terminal, driven by ECMA-48 control
// sequences written to /dev/tty, never to standard output. Both streams are
// written with direct system calls in program order, so a placement always
// reaches the terminal before the text printed after it.
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "console.h"
#include "platform.h"

namespace {

constexpr int screen_rows = 25;

struct terminal {
    int fd = -1;
    int width = 0;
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
}

// Clears the whole screen, also any rows below the 25th.
void clear_screen() noexcept {
    if (tty.fd >= 0) send("\x1b[H\x1b[2J");
}

void place_cursor(int column, int row) noexcept {
    if (tty.fd < 0) return;
    if (column < 1 || column > tty.width || row < 1 || row > screen_rows) return;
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
    send({seq, static_cast<std::size_t>(p - seq)});
}
