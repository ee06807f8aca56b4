// The command line: options anywhere among the names, as GNU tools take
// them, and the output format chosen by the output's name.
//
//   quorvel [-f FORMAT | --format=FORMAT] [--weld] [--no-normals] [--no-uv] [-q | --quiet]
//           [--strict] [--axes=A,B,C] [--scale=S] INPUT OUTPUT
//   quorvel --help | --version
//
// "--" ends the options; "-" alone is a name (standard input as INPUT,
// standard output as OUTPUT).
#pragma once

#include <optional>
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
    axis_map axes;                        // --axes: the output's axes from the input's
    std::optional<scale_factor> scale;    // --scale: the positions' factor
    bool help = false;
    bool version = false;
};

// What went wrong on the command line: a message and the argument it is
// about, for one line "quorvel: <message> '<argument>'".
struct command_line_error {
    const char* message = nullptr;
    const char* argument = nullptr;
};

// Fills cl from argv; returns an error with a null message when all is well.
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
