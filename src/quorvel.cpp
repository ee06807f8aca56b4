// quorvel: converts the TRIANGLE file of a ray tracer into a raw triangle
// file, one triangle per line.
//
//     quorvel <input_file_name.ext> <output_file_name.ext>
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console.h"
#include "input_stream.h"
#include "raw_output.h"
#include "triangle_input.h"

namespace {

enum exit_status : int {
    exit_done = 0,
    exit_usage = 1,
    exit_open = 2,       // input cannot be opened, output cannot be created
    exit_bad_text = 3,   // the input holds text that is not a number
    exit_io = 4,         // reading the input or writing the output failed
};

constexpr std::string_view banner =
    "Quorvel v1.0\n"
    "Copyright (c) 2026 the Quorvel developers.\n"
    "Free software under the MIT licence.\n"
    "It comes with no warranty of any kind.\n"
    "The licence text is in the file LICENSE.\n";

constexpr std::string_view usage_texts[] = {
    "\nThis program is designed to be used exclusively with the TRIANGLE output\n",
    "files created by Ostravek's Polyray version 1.6a or later.\n",
    "The output file is raw triangle data that can be used with other programs\n",
    "that can import raw data, such as Belmorin's POVCAD and CLAY programs.\n",
    "\nNOTE:  There is no error checking done on the input file.\n",
    "\nUSAGE:\n       quorvel <input_file_name.ext> <output_file_name.ext>\n",
};

// One line on standard error: "quorvel: " and the formatted message.
[[gnu::format(printf, 1, 2)]] void complain(const char* format, ...) {
    char line[1024];
    int n = std::snprintf(line, sizeof line, "quorvel: ");
    va_list args;
    va_start(args, format);
    const int m = std::vsnprintf(line + n, sizeof line - 2 - static_cast<std::size_t>(n), format, args);
    va_end(args);
    n = std::min<int>(n + std::max(m, 0), static_cast<int>(sizeof line) - 2);
    line[n++] = '\n';
    show_error_place();
    [[maybe_unused]] const ssize_t ignored = ::write(STDERR_FILENO, line, static_cast<std::size_t>(n));
}

// With 0, 1 or 2 closed at start, the files opened later would take their
// place and receive the program's messages.
void keep_standard_fds_open() {
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl(fd, F_GETFD) < 0 && errno == EBADF)
            if (::open("/dev/null", O_RDWR) < 0) ::_exit(exit_io);
}

// A character for a message: itself when printable, else as \xNN.
const char* shown(int c, char (&buf)[8]) {
    if (c >= 0x20 && c < 0x7f) std::snprintf(buf, sizeof buf, "'%c'", c);
    else std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c));
    return buf;
}

enum class outcome { done, bad_text, read_error, write_error };

// The record loop: reads every record and writes the complete ones, x being
// the number of the next record to write. A complete last record that the
// end of the input directly follows is written too.
outcome convert(input_stream& in, output_file& out, std::int64_t& x, int& partial) {
    triangle_record rec{};
    for (;;) {
        const int n = read_record(in, rec);
        if (in.error() != 0) return outcome::read_error;
        if (n == static_cast<int>(record_values)) {
            out.write_line(rec);
            if (out.failed()) return outcome::write_error;
            show_record(x);
            ++x;
        }
        if (in.eof()) { partial = n == static_cast<int>(record_values) ? 0 : n; return outcome::done; }
        if (n != static_cast<int>(record_values)) return outcome::bad_text;
    }
}

void report_bad_text(const char* path, input_stream& in, std::int64_t written) {
    const input_stream::position at = in.where();
    char c[8];
    complain("%s:%ju:%ju: not a number at %s (%jd records written)", path,
             static_cast<std::uintmax_t>(at.line), static_cast<std::uintmax_t>(at.column),
             shown(in.get(), c), static_cast<std::intmax_t>(written));
}

// Closes the output, reporting a failure; returns the exit status.
int finish(output_file& out, const char* path, int status) {
    if (!out.close()) {
        complain("%s: write failed: %s", path, std::strerror(out.error()));
        return exit_io;
    }
    return status;
}

void print_summary(std::int64_t count) {
    char line[96];
    std::snprintf(line, sizeof line, "Conversion complete : %jd lines scanned and written.\n",
                  static_cast<std::intmax_t>(count));
    print(line);
}

}  // namespace

int main(int argc, char** argv) {
    keep_standard_fds_open();
    std::signal(SIGPIPE, SIG_IGN);
    console_open();

    std::int64_t x = 1;
    show_start();
    print(banner);
    if (argc < 3) {
        for (std::string_view text : usage_texts) print(text);
        return exit_usage;
    }
    const char* in_path = argv[1];
    const char* out_path = argv[2];

    const int in_fd = ::open(in_path, O_RDONLY | O_CLOEXEC);
    struct stat in_stat {};
    if (in_fd < 0 || ::fstat(in_fd, &in_stat) != 0) {
        complain("%s: cannot open: %s", in_path, std::strerror(errno));
        return exit_open;
    }
    output_file out;
    if (!out.create(out_path, in_stat)) {
        if (out.same_file()) complain("%s: is the input file %s; nothing written", out_path, in_path);
        else complain("%s: cannot create: %s", out_path, std::strerror(out.error()));
        return exit_open;
    }
    show_files_open();

    input_stream in(in_fd);
    int partial = 0;
    const outcome result = convert(in, out, x, partial);
    ::close(in_fd);
    switch (result) {
    case outcome::bad_text:
        report_bad_text(in_path, in, x - 1);
        return finish(out, out_path, exit_bad_text);
    case outcome::read_error:
        complain("%s: read failed: %s (%jd records written)", in_path, std::strerror(in.error()),
                 static_cast<std::intmax_t>(x - 1));
        return finish(out, out_path, exit_io);
    case outcome::write_error:
        complain("%s: write failed: %s", out_path, std::strerror(out.error()));
        return exit_io;
    case outcome::done:
        break;
    }
    if (const int status = finish(out, out_path, exit_done); status != exit_done) return status;
    show_summary_place();
    print_summary(x - 1);
    if (partial > 0)
        complain("%s: ignored %d values after the last complete record", in_path, partial);
    return exit_done;
}
