// quorvel: converts the TRIANGLE file of a ray tracer into a raw triangle
// file, one triangle per line, or into a mesh for modelling programs (binary
// STL, Wavefront OBJ, binary PLY).
//
//     quorvel [options] <input_file_name.ext> <output_file_name.ext>
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "command_line.h"
#include "conversion.h"
#include "input_stream.h"
#include "obj_output.h"
#include "platform.h"
#include "ply_output.h"
#include "progress_display.h"
#include "raw_output.h"
#include "standard_output.h"
#include "stl_output.h"

namespace quorvel {

namespace {

enum exit_status : int {
    exit_done = 0,
    exit_usage = 1,
    exit_open = 2,      // input cannot be opened, output cannot be created or used
    exit_bad_text = 3,  // the input holds text that is not a number
    exit_io = 4,        // reading the input or writing the output failed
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

constexpr std::string_view help_text =
    "Usage: quorvel [OPTION]... INPUT OUTPUT\n"
    "Convert the TRIANGLE file INPUT of a ray tracer into OUTPUT.\n"
    "The output's extension chooses its format: .stl binary STL, .obj Wavefront\n"
    "OBJ, .ply binary little-endian PLY, any other name the raw triangle file\n"
    "(one triangle per line). INPUT \"-\" reads standard input; OUTPUT \"-\"\n"
    "writes standard output (the texts then go to standard error). An existing\n"
    "OUTPUT is replaced only by a complete file, and kept when a run fails\n"
    "before its first triangle.\n"
    "\n"
    "  -f, --format=FORMAT  write FORMAT whatever the name: raw, stl, obj or ply\n"
    "      --weld           corners with equal coordinates share one vertex\n"
    "                       (obj and ply)\n"
    "  -q, --quiet          no screen work and nothing on standard output;\n"
    "                       messages still go to standard error\n"
    "      --strict         the input must be numbers apart, in whole records:\n"
    "                       numbers run together, or values after the last\n"
    "                       whole record, are errors (status 3)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "      --               end the options: all later arguments are names\n"
    "\n"
    "STL and PLY need an output that can be rewritten in place (a file, not a\n"
    "pipe, terminal or append). Exit status: 0 converted, 1 usage, 2 a file\n"
    "cannot be opened or used, 3 input text that is not a number (or, strict,\n"
    "numbers run together or trailing values), 4 read or write failure, 128+N\n"
    "stopped by signal N. Scripts check for 0: any other status is a failure.\n";

constexpr std::string_view version_text = "quorvel 1.0\n";

// A name as it goes into a message: control bytes (a line feed, ESC) shown
// as \xNN, so that a message stays one line and sends nothing to the
// terminal.
class shown_name {
public:
    explicit shown_name(const char* name) noexcept {
        std::size_t n = 0;
        for (const char* p = name; *p != '\0' && n + 5 < sizeof text_; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == 0x7f)
                n += static_cast<std::size_t>(std::snprintf(text_ + n, 5, "\\x%02X", c));
            else
                text_[n++] = *p;
        }
        text_[n] = '\0';
    }
    const char* c_str() const noexcept { return text_; }

private:
    char text_[512];
};

// One line on standard error: "quorvel: " and the formatted message.
[[gnu::format(printf, 1, 2)]] void complain(const char* format, ...) {
    constexpr std::string_view prefix = "quorvel: ";
    char line[1024];
    prefix.copy(line, prefix.size());
    const std::size_t room = sizeof line - prefix.size() - 1;  // keeps one place for the line feed
    va_list args;
    va_start(args, format);
    // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start is right above
    const int m = std::vsnprintf(line + prefix.size(), room, format, args);
    va_end(args);
    std::size_t n = prefix.size() + std::min(static_cast<std::size_t>(std::max(m, 0)), room - 1);
    line[n++] = '\n';
    show_error_place();
    platform::write_all(platform::standard_error, line, n);
}

// A character for a message: itself when printable, else as \xNN.
const char* shown(int c, char (&buf)[8]) {
    if (c >= 0x20 && c < 0x7f)
        (void)std::snprintf(buf, sizeof buf, "'%c'", c);
    else
        (void)std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c & 0xff));
    return buf;
}

void show_summary_of(std::int64_t count) {
    char line[96];
    const int n =
        std::snprintf(line, sizeof line, "Conversion complete : %lld lines scanned and written.\n",
                      static_cast<long long>(count));
    show_summary({line, static_cast<std::size_t>(std::max(n, 0))});
}

// Opening a FIFO waits for its other end; a stop signal ends the wait.
// Returns the exit status for it, or 0 when no stop signal came.
int stopped_while_opening(const char* path) {
    const int sig = platform::stop_signal();
    if (sig == 0) return 0;
    complain("%s: interrupted by signal %d while opening (0 records written)",
             shown_name(path).c_str(), sig);
    return 128 + sig;
}

// The names of one run, ready for messages.
struct run_names {
    const char* in_path;
    const char* out_path;
    shown_name in;
    shown_name out;
};

// Completes the output file however the run ended; reports a failure to
// write it and returns exit_io then, else status.
template <triangle_writer Writer>
int finish(Writer& out, const run_names& names, int status) {
    if (status != exit_done) out.run_failed();
    if (out.finish()) return status;
    complain("%s: write failed: %s (%llu records written)", names.out.c_str(), out.error_text(),
             static_cast<unsigned long long>(out.records_in_file()));
    return exit_io;
}

// The numbers that run together, for a message: control bytes escaped, and
// "..." where the text was cut.
shown_name glued_text(const strict_read& found) {
    char text[strict_read::text_max + 4];
    std::copy_n(found.text, found.text_size, text);
    std::size_t n = found.text_size;
    if (n == strict_read::text_max) n += std::string_view("...").copy(text + n, 3);
    text[n] = '\0';
    return shown_name(text);
}

// Reports how the run ended, completes the output file and returns the exit
// status.
template <triangle_writer Writer>
int report(const conversion& run, input_stream& in, Writer& out, const run_names& names) {
    const auto count = static_cast<long long>(run.written);
    char c[8];
    // A stop that comes while the last numbers are shown still ends the run
    // as stopped: the summary could not be shown any more.
    const bool stopped = platform::stop_signal() != 0;
    switch (stopped ? outcome::interrupted : run.how) {
        case outcome::bad_text:
            complain("%s:%llu:%llu: not a number at %s (%lld records written)", names.in.c_str(),
                     static_cast<unsigned long long>(run.bad_at.line),
                     static_cast<unsigned long long>(run.bad_at.column), shown(run.bad_char, c),
                     count);
            return finish(out, names, exit_bad_text);
        case outcome::glued:
            complain("%s:%llu:%llu: numbers run together in '%s' (%lld records written)",
                     names.in.c_str(), static_cast<unsigned long long>(run.bad_at.line),
                     static_cast<unsigned long long>(run.bad_at.column),
                     glued_text(run.strict).c_str(), count);
            return finish(out, names, exit_bad_text);
        case outcome::trailing:
            complain(
                "%s:%llu:%llu: %d values after the last complete record (%lld records written)",
                names.in.c_str(), static_cast<unsigned long long>(run.bad_at.line),
                static_cast<unsigned long long>(run.bad_at.column), run.partial, count);
            return finish(out, names, exit_bad_text);
        case outcome::read_error:
            complain("%s: read failed: %s (%lld records written)", names.in.c_str(),
                     platform::error_text(in.error()), count);
            return finish(out, names, exit_io);
        case outcome::write_error:
            return finish(out, names, exit_io);
        case outcome::interrupted: {
            const int sig = platform::stop_signal();  // one reading for the message and the status
            complain("interrupted by signal %d (%lld records written to %s)", sig, count,
                     names.out.c_str());
            return finish(out, names, 128 + sig);
        }
        case outcome::done:
            break;
    }
    const int status = finish(out, names, exit_done);
    if (status != exit_done) return status;
    show_summary_of(run.written);
    if (run.partial > 0)
        complain("%s: ignored %d values after the last complete record", names.in.c_str(),
                 run.partial);
    return exit_done;
}

int refuse_unseekable(const shown_name& out) {
    complain(
        "%s: cannot write this format to a pipe, a terminal or a file opened for appending: it "
        "goes back to fill in counts",
        out.c_str());
    return exit_open;
}

// Creates the output; on failure reports it and returns the exit status,
// else 0.
template <triangle_writer Writer>
int create_output(Writer& out, platform::handle in_fd, const run_names& names) {
    const output_file::opened how = out.create(names.out_path, in_fd);
    if (how == output_file::opened::ok) return 0;
    if (const int status = stopped_while_opening(names.out_path)) return status;
    switch (how) {
        case output_file::opened::same_file:
            complain("%s: is the input file %s; nothing written", names.out.c_str(),
                     names.in.c_str());
            return exit_open;
        case output_file::opened::cannot_seek:
            return refuse_unseekable(names.out);
        case output_file::opened::cannot_write:
            complain("%s: write failed: %s (0 records written)", names.out.c_str(),
                     out.error_text());
            return exit_io;
        default:
            complain("%s: cannot create: %s", names.out.c_str(), out.error_text());
            return exit_open;
    }
}

// The conversion run proper: both files opened, every record converted,
// the output completed and the outcome reported.
template <triangle_writer Writer>
int run_with(Writer& out, const char* in_path, const char* out_path, bool strict) {
    const run_names names{in_path, out_path, shown_name(in_path), shown_name(out_path)};
    platform::catch_stop_signals();
    const bool from_stdin = std::string_view(in_path) == "-";
    const platform::handle in_fd =
        from_stdin ? platform::standard_input : platform::open_input(in_path);
    if (in_fd == platform::no_handle) {
        if (const int status = stopped_while_opening(in_path)) return status;
        complain("%s: cannot open: %s", names.in.c_str(), platform::error_text(errno));
        return exit_open;
    }
    if (const int status = create_output(out, in_fd, names)) return status;
    show_files_open();

    input_stream in(in_fd);
    const conversion run = convert(in, out, strict);
    if (!from_stdin) platform::close(in_fd);
    return report(run, in, out, names);
}

int convert_files(const command_line& cl, output_format format) {
    switch (format) {
        case output_format::stl: {
            stl_output out;
            return run_with(out, cl.input, cl.output, cl.strict);
        }
        case output_format::obj: {
            obj_output out(cl.weld);
            return run_with(out, cl.input, cl.output, cl.strict);
        }
        case output_format::ply: {
            ply_output out(cl.weld);
            return run_with(out, cl.input, cl.output, cl.strict);
        }
        case output_format::raw:
            break;
    }
    raw_output out;
    return run_with(out, cl.input, cl.output, cl.strict);
}

// Texts that go out before the screen is touched: --help, --version, and
// command-line errors. Returns the exit status, or -1 to go on.
int answer_first(const command_line& cl, const command_line_error& error, output_format format) {
    if (error.message != nullptr) {
        complain("%s '%s'", error.message, shown_name(error.argument).c_str());
        return exit_usage;
    }
    if (cl.help || cl.version) {
        const std::string_view text = cl.help ? help_text : version_text;
        platform::write_all(platform::standard_output, text.data(), text.size());
        return exit_done;
    }
    if (cl.weld && cl.names >= 2 && format != output_format::obj && format != output_format::ply) {
        complain("--weld works with obj and ply output only, not %s", format_name(format));
        return exit_usage;
    }
    return -1;
}

// Names after the second are ignored, as they always were, but said in one
// line, cut short after a few hundred characters.
void tell_ignored(const command_line& cl) {
    if (cl.ignored.empty()) return;
    std::string list;
    for (const char* name : cl.ignored) {
        if (list.size() > 600) {
            list += " ...";
            break;
        }
        list.append(" '").append(shown_name(name).c_str()).append("'");
    }
    complain("ignored extra names:%s", list.c_str());
}

}  // namespace

// The whole program, from the command line to the exit status.
int run(int argc, char** raw_argv) {
    platform::prepare_standard_streams();
    char** argv = platform::arguments(argc, raw_argv);
    command_line cl;
    const command_line_error error = parse_command_line(argc, argv, cl);
    const output_format format =
        cl.format.value_or(cl.output ? format_of_name(cl.output) : output_format::raw);
    if (const int status = answer_first(cl, error, format); status >= 0) return status;

    const bool output_is_stdout = cl.names >= 2 && platform::names_standard_output(cl.output);
    // Refused before any text, so that nothing at all is written.
    if (output_is_stdout && (format == output_format::stl || format == output_format::ply) &&
        !platform::seekable(platform::standard_output))
        return refuse_unseekable(shown_name(cl.output));
    console_start(cl.quiet           ? texts_to::nowhere
                  : output_is_stdout ? texts_to::standard_error
                                     : texts_to::standard_output);
    show_start();
    print(banner);
    if (cl.names < 2) {
        // Quiet, the description and usage still tell what went wrong.
        for (std::string_view text : usage_texts)
            if (cl.quiet)
                platform::write_all(platform::standard_error, text.data(), text.size());
            else
                print(text);
        return exit_usage;
    }
    tell_ignored(cl);
    return convert_files(cl, format);
}

}  // namespace quorvel

int main(int argc, char** argv) { return quorvel::run(argc, argv); }
