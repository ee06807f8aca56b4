// quorvel: converts the TRIANGLE file of a ray tracer into a raw triangle
// file, one triangle per line, or into a mesh for modelling programs (binary
// STL, Wavefront OBJ, binary PLY) and for viewers and engines (glTF 2.0).
//
//     quorvel [options] <input_file_name.ext> <output_file_name.ext>
//     quorvel -o DIR [-j N] [options] INPUT...
#include <string>
#include <string_view>

#include "batch_run.h"
#include "command_line.h"
#include "gltf_json.h"
#include "platform.h"
#include "program_texts.h"
#include "progress_display.h"
#include "single_run.h"
#include "standard_output.h"

namespace quorvel {

namespace {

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
        complain("%s '%s'", error.message, shown_name(error.argument.c_str()).c_str());
        return exit_usage;
    }
    if (cl.help || cl.version) {
        const std::string_view text = cl.help ? help_text : version_text;
        platform::write_all(platform::standard_output, text.data(), text.size());
        return exit_done;
    }
    const bool converts = cl.names >= 2 || (cl.output_dir != nullptr && cl.names >= 1);
    if (cl.mesh.weld && converts &&
        (format == output_format::raw || format == output_format::stl)) {
        complain("--weld works with obj, ply, glb and gltf output only, not %s",
                 format_name(format));
        return exit_usage;
    }
    // The report of a mesh is one run's: the jobs of -o would mix theirs.
    if (cl.stats && cl.output_dir != nullptr) {
        complain("--stats reports on one conversion; it does not go with -o");
        return exit_usage;
    }
    if (format == output_format::gltf && cl.names >= 2 && cl.output_dir == nullptr)
        return refuse_gltf_name(cl.output);
    return -1;
}

// Names after the second are ignored, as they always were, but said in one
// line, cut short after a few hundred characters, with how to convert
// several files.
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
    complain(
        "ignored extra names:%s (a run converts one input into one output: to convert several "
        "files into a folder, use quorvel -o DIR FILE...)",
        list.c_str());
}

}  // namespace

// The whole program, from the command line to the exit status.
int run(int argc, char** raw_argv) {
    platform::prepare_standard_streams();
    char** argv = platform::arguments(argc, raw_argv);
    command_line cl;
    const command_line_error error = parse_command_line(argc, argv, cl);
    const output_format format = cl.format.value_or(cl.output != nullptr && cl.output_dir == nullptr
                                                        ? format_of_name(cl.output)
                                                        : output_format::raw);
    if (const int status = answer_first(cl, error, format); status >= 0) return status;
    // With a folder for the outputs every name is an input.
    if (cl.output_dir != nullptr && cl.names >= 1) return convert_files(cl, format);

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
        complain("two file names are needed (input and output); see 'quorvel --help'");
        return exit_usage;
    }
    tell_ignored(cl);
    return convert_file(cl, format, cl.input, cl.output);
}

}  // namespace quorvel

int main(int argc, char** argv) { return quorvel::run(argc, argv); }
