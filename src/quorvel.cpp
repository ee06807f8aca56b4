// quorvel: converts the TRIANGLE file of a ray tracer into a raw triangle
// file, one triangle per line, or into a mesh for modelling programs (binary
// STL, Wavefront OBJ, binary PLY) and for viewers and engines (glTF 2.0).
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
#include "gltf_json.h"
#include "gltf_output.h"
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
    "OBJ, .ply binary little-endian PLY, .glb binary glTF 2.0, .gltf glTF 2.0\n"
    "with its buffer in NAME.bin beside it, any other name the raw triangle file\n"
    "(one triangle per line). INPUT \"-\" reads standard input; OUTPUT \"-\"\n"
    "writes standard output (the texts then go to standard error). An existing\n"
    "OUTPUT is replaced only by a complete file, and kept when a run fails\n"
    "before its first triangle.\n"
    "\n"
    "  -f, --format=FORMAT  write FORMAT whatever the name: raw, stl, obj, ply,\n"
    "                       glb or gltf\n"
    "      --weld           corners with equal values share one vertex (obj, ply,\n"
    "                       glb, gltf)\n"
    "      --no-normals     leave out each corner's normal (obj, ply, glb, gltf)\n"
    "      --no-uv          leave out each corner's texture coordinate (obj, ply,\n"
    "                       glb, gltf)\n"
    "                       stl and raw never hold these: there the two options\n"
    "                       are accepted and change nothing\n"
    "  -q, --quiet          no screen work and nothing on standard output;\n"
    "                       messages still go to standard error\n"
    "      --strict         the input must be numbers apart, in whole records:\n"
    "                       numbers run together, or values after the last\n"
    "                       whole record, are errors (status 3)\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "      --               end the options: all later arguments are names\n"
    "\n"
    "STL, PLY and glTF need an output that can be rewritten in place (a file,\n"
    "not a pipe, terminal or append). Exit status: 0 converted, 1 usage, 2 a\n"
    "file cannot be opened or used, 3 input text that is not a number (or,\n"
    "strict, numbers run together or trailing values), 4 read or write failure,\n"
    "128+N stopped by signal N. Scripts check for 0: any other status is a\n"
    "failure.\n";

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

// The file a failure is about, for its message: the output, or the file
// beside it that a writer names.
template <triangle_writer Writer>
shown_name file_at_fault(const Writer& out, const run_names& names) {
    if constexpr (requires { out.failed_path(); })
        if (out.failed_path() != nullptr) return shown_name(out.failed_path());
    return names.out;
}

// The records of the run that are triangles in the file: all of them,
// except those the format leaves out.
template <triangle_writer Writer>
long long kept(const conversion& run, const Writer& out) {
    if constexpr (requires { out.left_out(); })
        return static_cast<long long>(run.written) - static_cast<long long>(out.left_out());
    return static_cast<long long>(run.written);
}

// One line on what the format could not hold as read, when anything.
template <triangle_writer Writer>
void report_changes(const Writer& out, const run_names& names) {
    if constexpr (requires { out.normals_replaced(); }) {
        if (out.left_out() == 0 && out.normals_replaced() == 0) return;
        complain(
            "%s: %llu triangles left out (a coordinate or texture coordinate not finite), "
            "%llu normals replaced by the face normal (not of unit length)",
            names.out.c_str(), static_cast<unsigned long long>(out.left_out()),
            static_cast<unsigned long long>(out.normals_replaced()));
    }
}

// Completes the output file however the run ended; reports a failure to
// write it and returns exit_io then, else status. After an early end, also
// what the format could not hold.
template <triangle_writer Writer>
int finish(Writer& out, const run_names& names, int status) {
    int result = status;
    if (status != exit_done) out.run_failed();
    if (!out.finish()) {
        complain("%s: write failed: %s (%llu records written)", file_at_fault(out, names).c_str(),
                 out.error_text(), static_cast<unsigned long long>(out.records_in_file()));
        result = exit_io;
    }
    if (status != exit_done) report_changes(out, names);
    return result;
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
    const long long count = kept(run, out);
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
    show_summary_of(count);
    if (run.partial > 0)
        complain("%s: ignored %d values after the last complete record", names.in.c_str(),
                 run.partial);
    report_changes(out, names);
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
    const shown_name file = file_at_fault(out, names);
    switch (how) {
        case output_file::opened::same_file:
            complain("%s: is the input file %s; nothing written", file.c_str(), names.in.c_str());
            return exit_open;
        case output_file::opened::cannot_seek:
            return refuse_unseekable(file);
        case output_file::opened::cannot_write:
            complain("%s: write failed: %s (0 records written)", file.c_str(), out.error_text());
            return exit_io;
        default:
            complain("%s: cannot create: %s", file.c_str(), out.error_text());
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
            obj_output out(cl.mesh);
            return run_with(out, cl.input, cl.output, cl.strict);
        }
        case output_format::ply: {
            ply_output out(cl.mesh);
            return run_with(out, cl.input, cl.output, cl.strict);
        }
        case output_format::glb: {
            gltf_output out(gltf_output::container::glb, cl.mesh);
            return run_with(out, cl.input, cl.output, cl.strict);
        }
        case output_format::gltf: {
            gltf_output out(gltf_output::container::gltf, cl.mesh);
            return run_with(out, cl.input, cl.output, cl.strict);
        }
        case output_format::raw:
            break;
    }
    raw_output out;
    return run_with(out, cl.input, cl.output, cl.strict);
}

// A .gltf output needs a name that its buffer file, the name with ".bin"
// for its extension, can be told apart from. Returns exit_usage after
// saying why, or -1 when the name will do.
int refuse_gltf_name(const char* output) {
    const std::string_view name = output;
    if (name == "-") {
        complain("-: gltf output needs a file name, for its buffer file beside it");
        return exit_usage;
    }
    // A name ending in ".bin" in any case is its own buffer's name, or is on
    // a file system that ignores case.
    const std::string buffer = gltf_buffer_path(name);
    bool same = buffer.size() == name.size();
    for (std::size_t i = 0; same && i < name.size(); ++i)
        same = (name[i] | 0x20) == (buffer[i] | 0x20);
    if (!same) return -1;
    complain("%s: is the name of its own gltf buffer file; use a name not ending in .bin",
             shown_name(output).c_str());
    return exit_usage;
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
    if (cl.mesh.weld && cl.names >= 2 &&
        (format == output_format::raw || format == output_format::stl)) {
        complain("--weld works with obj, ply, glb and gltf output only, not %s",
                 format_name(format));
        return exit_usage;
    }
    if (format == output_format::gltf && cl.names >= 2) return refuse_gltf_name(cl.output);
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
    // Every format but raw and OBJ goes back to fill in counts: to standard
    // output that cannot seek it is refused before any text, so that nothing
    // at all is written.
    if (output_is_stdout && format != output_format::raw && format != output_format::obj &&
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
