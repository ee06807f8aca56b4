#include "single_run.h"

#include <algorithm>
#include <cerrno>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include "conversion.h"
#include "gltf_output.h"
#include "input_stream.h"
#include "mesh_stats.h"
#include "obj_output.h"
#include "platform.h"
#include "ply_output.h"
#include "program_texts.h"
#include "progress_display.h"
#include "raw_output.h"
#include "record_transform.h"
#include "stats_writer.h"
#include "stl_output.h"
#include "triangle_file_mark.h"

namespace quorvel {

namespace {

// Opening a FIFO waits for its other end; a stop signal ends the wait.
// Returns the exit status for it, or 0 when no stop signal came.
int stopped_while_opening(const char* path) {
    const int sig = platform::stop_signal();
    if (sig == 0) return 0;
    complain("%s: interrupted by signal %d while opening (0 records written)",
             shown_name(path).c_str(), sig);
    return 128 + sig;
}

// The names of one run, ready for messages, and where its count goes.
struct run_names {
    const char* in_path;
    const char* out_path;
    shown_name in;
    shown_name out;
    std::int64_t* records;  // the triangles of a complete run, when not null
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

// Whether a regular file was there under the output's name, to be kept
// until the run completes.
template <triangle_writer Writer>
bool replaces_existing(const Writer& out) {
    if constexpr (requires { out.replaces_existing(); }) return out.replaces_existing();
    return false;
}

// The exit status of an outcome; a stop's is 128 + sig.
int status_of(outcome how, int sig) {
    switch (how) {
        case outcome::bad_text:
        case outcome::glued:
        case outcome::trailing:
        case outcome::misaligned:
            return exit_bad_text;
        case outcome::read_error:
        case outcome::write_error:
            return exit_io;
        case outcome::interrupted:
            return 128 + sig;
        case outcome::done:
            break;
    }
    return exit_done;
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

// One line on records that began inside a line, when any did: the place
// of the first, and the likely cause.
void tell_inside_lines(const conversion& run, const run_names& names) {
    if (run.inside_line == 0) return;
    complain("%s:%llu:%llu: record %lld begins inside a line, %s; %lld records began inside a line",
             names.in.c_str(), static_cast<unsigned long long>(run.inside_at.line),
             static_cast<unsigned long long>(run.inside_at.column),
             static_cast<long long>(run.first_inside),
             run.lines_end_with_cr
                 ? "as the file's lines end with a carriage return alone, which ends no line"
                 : "so the values before it are likely short or long",
             static_cast<long long>(run.inside_line));
}

// The warnings of a run that completed.
template <triangle_writer Writer>
void tell_warnings(const conversion& run, const Writer& out, const run_names& names) {
    if (run.written == 0 && run.partial == 0)
        complain("%s: no record in the input (it is empty or only white space)", names.in.c_str());
    tell_inside_lines(run, names);
    if (run.partial > 0)
        complain("%s: ignored %d values after the last complete record", names.in.c_str(),
                 run.partial);
    report_changes(out, names);
}

// The message of a run that ended on bad input or a read failure, its
// close `ending` saying what became of the output.
void tell_failure(outcome how, const conversion& run, const input_stream& in,
                  const std::string& ending, const run_names& names) {
    char c[8];
    const auto line = static_cast<unsigned long long>(run.bad_at.line);
    const auto column = static_cast<unsigned long long>(run.bad_at.column);
    switch (how) {
        case outcome::bad_text:
            complain("%s:%llu:%llu: not a number at %s (%s)", names.in.c_str(), line, column,
                     shown(run.bad_char, c), ending.c_str());
            break;
        case outcome::glued:
            complain("%s:%llu:%llu: numbers run together in '%s' (%s)", names.in.c_str(), line,
                     column, glued_text(run.strict).c_str(), ending.c_str());
            break;
        case outcome::trailing:
            complain("%s:%llu:%llu: %d values after the last complete record (%s)",
                     names.in.c_str(), line, column, run.partial, ending.c_str());
            break;
        case outcome::misaligned:
            complain(
                "%s:%llu:%llu: record %lld ends inside a line, %s (%s)", names.in.c_str(), line,
                column, static_cast<long long>(run.written) + 1,
                run.lines_end_with_cr
                    ? "as the file's lines end with a carriage return alone, which ends no line"
                    : "so its values are likely short or long",
                ending.c_str());
            break;
        case outcome::read_error:
            complain("%s: read failed: %s (%s)", names.in.c_str(), in.error_text(), ending.c_str());
            break;
        case outcome::interrupted:
        case outcome::write_error:
        case outcome::done:
            break;
    }
}

// Completes the output file, then reports how the run ended and what
// became of the output, and returns the exit status. A stop that comes
// while the last numbers are shown still ends the run as stopped (the
// summary could not be shown any more), and so does one that comes just
// before a complete output would take the place of the one there.
template <triangle_writer Writer>
int report(const conversion& run, input_stream& in, Writer& out, const run_names& names) {
    const long long count = kept(run, out);
    int sig = platform::stop_signal();  // one reading for the message and the status
    outcome how = sig != 0 ? outcome::interrupted : run.how;
    if (how != outcome::done) out.run_failed();
    const bool finished = out.finish();
    if (how == outcome::done && finished && out.what_became() == output_file::fate::kept) {
        how = outcome::interrupted;
        sig = platform::stop_signal();
    }
    const output_file::fate fate = out.what_became();
    prepare_stop_notes(names.out, false, fate,
                       fate == output_file::fate::written
                           ? static_cast<std::int64_t>(out.records_in_file())
                           : count);
    if (how != outcome::done) tell_inside_lines(run, names);
    tell_failure(how, run, in, ending_text(count, fate, names.out), names);
    if (how == outcome::interrupted)
        complain("interrupted by signal %d (%s)", sig,
                 ending_text(count, fate, names.out, true).c_str());
    if (!finished) {
        complain(
            "%s: write failed: %s (%s)", file_at_fault(out, names).c_str(), out.error_text(),
            ending_text(static_cast<std::int64_t>(out.records_in_file()), fate, names.out).c_str());
        if (fate == output_file::fate::written) report_changes(out, names);
        return exit_io;
    }
    if (how != outcome::done) {
        if (fate == output_file::fate::written) report_changes(out, names);
        return status_of(how, sig);
    }
    show_summary_of(count);
    if (names.records != nullptr) *names.records = count;
    tell_warnings(run, out, names);
    return exit_done;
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
            complain("%s: write failed: %s (%s)", file.c_str(), out.error_text(),
                     ending_text(0, out.what_became(), names.out).c_str());
            return exit_io;
        default:
            complain("%s: cannot create: %s", file.c_str(), out.error_text());
            return exit_open;
    }
}

// The figures of --stats, when there is memory for them; else says so.
void start_stats(std::optional<mesh_stats>& stats) {
    try {
        stats.emplace();
    } catch (const std::bad_alloc&) {
        complain("--stats: not enough memory for the figures: no report");
    }
}

// The figures of --stats, after a completed run, on standard error.
void show_stats(const mesh_stats& stats) {
    const mesh_figures f = stats.figures();
    std::string text;
    try {
        text = stats_report(f);
    } catch (const std::bad_alloc&) {
        complain("--stats: not enough memory for the report");
        return;
    }
    show_error_place();
    platform::write_all(platform::standard_error, text.data(), text.size());
    if (f.unknown != nullptr) complain("--stats: %s: no figures of the welded mesh", f.unknown);
}

// An output that holds TRIANGLE records is the renderer's file, named by
// mistake (swapped names, a glob that gave three names): it is refused
// before anything is read or written. Returns the exit status, else 0. An
// output that is the input is left to create_output, which says so.
int refuse_triangle_file(const run_names& names, platform::handle in_fd) {
    if (platform::names_standard_output(names.out_path) ||
        platform::same_file(names.out_path, in_fd) || !holds_triangle_records(names.out_path))
        return 0;
    complain("%s: holds TRIANGLE records, so it is not overwritten; remove it first to replace it",
             names.out.c_str());
    return exit_open;
}

// The record loop, with each record turned and scaled first when the
// command line asks for it (--axes, --scale).
template <triangle_writer Writer>
conversion convert_changed(input_stream& in, Writer& out, const command_line& cl) {
    const record_transform change(cl.axes, cl.scale);
    if (change.is_identity()) return convert(in, out, cl.strict);
    transformed_writer<Writer> changed(out, change);
    return convert(in, changed, cl.strict);
}

// The conversion run proper: both files opened, every record converted,
// the output completed and the outcome reported.
template <triangle_writer Writer>
int run_with(Writer& out, const char* in_path, const char* out_path, const command_line& cl,
             std::int64_t* records) {
    const run_names names{in_path, out_path, shown_name(in_path), shown_name(out_path), records};
    prepare_stop_notes(names.out, false);
    platform::catch_stop_signals();
    const bool from_stdin = std::string_view(in_path) == "-";
    const platform::handle in_fd =
        from_stdin ? platform::standard_input : platform::open_input(in_path);
    if (in_fd == platform::no_handle) {
        if (const int status = stopped_while_opening(in_path)) return status;
        complain("%s: cannot open: %s", names.in.c_str(), platform::error_text(errno));
        return exit_open;
    }
    if (const int status = refuse_triangle_file(names, in_fd)) {
        if (!from_stdin) platform::close(in_fd);
        return status;
    }
    if (const int status = create_output(out, in_fd, names)) return status;
    prepare_stop_notes(names.out, replaces_existing(out));
    show_files_open();

    input_stream in(in_fd);
    std::optional<mesh_stats> stats;
    if (cl.stats) start_stats(stats);
    conversion run;
    if (stats) {
        stats_writer<Writer> counted(out, *stats);
        run = convert_changed(in, counted, cl);
    } else {
        run = convert_changed(in, out, cl);
    }
    if (!from_stdin) platform::close(in_fd);
    const int status = report(run, in, out, names);
    if (stats && status == exit_done) show_stats(*stats);
    return status;
}

}  // namespace

int convert_file(const command_line& cl, output_format format, const char* input,
                 const char* output, std::int64_t* records) {
    switch (format) {
        case output_format::stl: {
            stl_output out;
            return run_with(out, input, output, cl, records);
        }
        case output_format::obj: {
            obj_output out(cl.mesh);
            return run_with(out, input, output, cl, records);
        }
        case output_format::ply: {
            ply_output out(cl.mesh);
            return run_with(out, input, output, cl, records);
        }
        case output_format::glb: {
            gltf_output out(gltf_output::container::glb, cl.mesh, input);
            return run_with(out, input, output, cl, records);
        }
        case output_format::gltf: {
            gltf_output out(gltf_output::container::gltf, cl.mesh, input);
            return run_with(out, input, output, cl, records);
        }
        case output_format::raw:
            break;
    }
    raw_output out;
    return run_with(out, input, output, cl, records);
}

}  // namespace quorvel
