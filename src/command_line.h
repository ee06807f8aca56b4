// The command line: options anywhere among the names, as GNU tools take
// them, and the output format chosen by the output's name.
//
//   quorvel [-f FORMAT | --format=FORMAT] [--weld] [--no-normals] [--no-uv] [-q | --quiet]
//           [--strict] [--stats] [--axes=A,B,C] [--scale=S] INPUT OUTPUT
//   quorvel -o DIR [-j N] [options] INPUT...
//   quorvel --help | --version
//
// Letters may be bundled ("-qf obj", "-qfobj"), a value attached or apart
// ("-fobj", "-f obj", "--format=obj", "--format obj"), and a long option
// shortened to any prefix that names it alone ("--form"). Names keep their
// order whatever POSIXLY_CORRECT says; the first two are the input and the
// output, later ones are ignored. "--" ends the options; "-" alone is a
// name (standard input as INPUT, standard output as OUTPUT).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mesh_options.h"
#include "record_transform.h"

namespace quorvel {

enum class output_format { raw, stl, obj, ply, glb, gltf };

struct command_line {
    const char* input = nullptr;
    const char* output = nullptr;
    int names = 0;                        // all names given, also those after the second
    std::vector<const char*> ignored;     // the names after the second
    std::optional<output_format> format;  // -f, --format
    mesh_options mesh;                    // --weld, --no-normals, --no-uv
    bool quiet = false;                   // -q, --quiet: no screen work, nothing on standard output
    bool strict = false;                  // --strict: numbers apart, whole records only
    bool stats = false;                   // --stats: figures of the mesh on standard error
    axis_map axes;                        // --axes: the output's axes from the input's
    std::optional<scale_factor> scale;    // --scale: the positions' factor
    bool help = false;
    bool version = false;
    // -o, --output-dir: every name is an input, each converted into this
    // folder; -j, --jobs: how many at once (0: one per processor).
    const char* output_dir = nullptr;
    int jobs = 0;
    std::vector<const char*> all_names;  // every name, in order
};

// What went wrong on the command line: a message and the argument it is
// about, for one line "quorvel: <message> '<argument>'".
struct command_line_error {
    const char* message = nullptr;
    std::string argument;  // as given, or the one option of a bundle or long option
};

// Fills cl from argv; returns an error with a null message when all is well.
// Uses the C library's getopt_long, and may be called again for another
// command line.
command_line_error parse_command_line(int argc, char** argv, command_line& cl);

// The format that -f names: "raw", "stl", "obj", "ply", "glb", "gltf", in
// any case.
std::optional<output_format> format_named(std::string_view name);
// The format an output name asks for: by its extension, in any case; raw
// for every other name.
output_format format_of_name(std::string_view path);
// The format's name for messages.
const char* format_name(output_format f);

}  // namespace quorvel
