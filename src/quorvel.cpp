// quorvel: converts the TRIANGLE file of a ray tracer into a raw triangle
// file, one triangle per line.
//
//     quorvel <input_file_name.ext> <output_file_name.ext>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "console.h"
#include "conversion.h"
#include "input_stream.h"
#include "platform.h"
#include "raw_output.h"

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
    "Copyright (c) 2026 Quorvel developers.\n"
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
    constexpr std::string_view prefix = "quorvel: ";
    char line[1024];
    prefix.copy(line, prefix.size());
    const std::size_t room = sizeof line - prefix.size() - 1;  // keeps one place for the line feed
    va_list args;
    va_start(args, format);
    const int m = std::vsnprintf(line + prefix.size(), room, format, args);  // NOLINT(clang-analyzer-valist.Uninitialized)
    va_end(args);
    std::size_t n = prefix.size() + std::min(static_cast<std::size_t>(std::max(m, 0)), room - 1);
    line[n++] = '\n';
    show_error_place();
    platform::write_all(platform::standard_error, line, n);
}

// A character for a message: itself when printable, else as \xNN.
const char* shown(int c, char (&buf)[8]) {
    if (c >= 0x20 && c < 0x7f) (void)std::snprintf(buf, sizeof buf, "'%c'", c);
    else (void)std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c & 0xff));
    return buf;
}

void report_bad_text(const char* path, input_stream& in, std::int64_t written) {
    const input_stream::position at = in.where();
    char c[8];
    complain("%s:%llu:%llu: not a number at %s (%lld records written)", path,
             static_cast<unsigned long long>(at.line), static_cast<unsigned long long>(at.column),
             shown(in.get(), c), static_cast<long long>(written));
}

// Closes the output, reporting a failure; returns the exit status.
int finish(output_file& out, const char* path, int status) {
    if (!out.close()) {
        complain("%s: write failed: %s", path, platform::error_text(out.error()));
        return exit_io;
    }
    return status;
}

void print_summary(std::int64_t count) {
    char line[96];
    (void)std::snprintf(line, sizeof line, "Conversion complete : %lld lines scanned and written.\n",
                  static_cast<long long>(count));
    print(line);
}

// Opening a FIFO waits for its other end; a stop signal ends the wait.
// Returns the exit status for it, or 0 when no stop signal came.
int stopped_while_opening(const char* path) {
    const int sig = platform::stop_signal();
    if (sig == 0) return 0;
    complain("%s: interrupted by signal %d while opening (0 records written)", path, sig);
    return 128 + sig;
}

// Reports how a run that did not complete ended; returns the exit status.
int report_failure(const conversion& run, input_stream& in, output_file& out, const char* in_path,
                   const char* out_path, std::int64_t written) {
    const auto count = static_cast<long long>(written);
    switch (run.how) {
    case outcome::bad_text:
        report_bad_text(in_path, in, written);
        return finish(out, out_path, exit_bad_text);
    case outcome::read_error:
        complain("%s: read failed: %s (%lld records written)", in_path,
                 platform::error_text(in.error()), count);
        return finish(out, out_path, exit_io);
    case outcome::write_error:
        complain("%s: write failed: %s", out_path, platform::error_text(out.error()));
        return exit_io;
    case outcome::interrupted: {
        const int sig = platform::stop_signal();  // one reading for the message and the status
        complain("interrupted by signal %d (%lld records written to %s)", sig, count, out_path);
        return finish(out, out_path, 128 + sig);
    }
    case outcome::done:
        break;
    }
    return exit_done;
}

}  // namespace

int main(int argc, char** raw_argv) {
    platform::prepare_standard_streams();
    char** argv = platform::arguments(argc, raw_argv);
    console_start();

    std::int64_t x = 1;
    show_start();
    print(banner);
    if (argc < 3) {
        for (std::string_view text : usage_texts) print(text);
        return exit_usage;
    }
    const char* in_path = argv[1];
    const char* out_path = argv[2];

    platform::catch_stop_signals();
    const platform::handle in_fd = platform::open_input(in_path);
    if (in_fd == platform::no_handle) {
        if (const int status = stopped_while_opening(in_path)) return status;
        complain("%s: cannot open: %s", in_path, platform::error_text(errno));
        return exit_open;
    }
    output_file out;
    if (!out.create(out_path, in_fd)) {
        if (const int status = stopped_while_opening(out_path)) return status;
        if (out.same_file()) complain("%s: is the input file %s; nothing written", out_path, in_path);
        else complain("%s: cannot create: %s", out_path, platform::error_text(out.error()));
        return exit_open;
    }
    show_files_open();

    input_stream in(in_fd);
    const conversion run = convert(in, out, x);
    platform::close(in_fd);
    if (run.how != outcome::done) return report_failure(run, in, out, in_path, out_path, x - 1);
    if (const int status = finish(out, out_path, exit_done); status != exit_done) return status;
    show_summary_place();
    print_summary(x - 1);
    if (run.partial > 0)
        complain("%s: ignored %d values after the last complete record", in_path, run.partial);
    return exit_done;
}
