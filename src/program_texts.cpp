#include "program_texts.h"

#include <algorithm>
#include <cstdarg>

#include "platform.h"
#include "progress_display.h"

namespace quorvel {

const std::string_view banner =
    "Quorvel v1.0\n"
    "Copyright (c) 2026 Quorvel developers.\n"
    "Free software under the MIT licence.\n"
    "It comes with no warranty of any kind.\n"
    "The licence text is in the file LICENSE.\n";

const std::string_view usage_texts[6] = {
    "\nThis program is designed to be used exclusively with the TRIANGLE output\n",
    "files created by Ostravek's Polyray version 1.6a or later.\n",
    "The output file is raw triangle data that can be used with other programs\n",
    "that can import raw data, such as Belmorin's POVCAD and CLAY programs.\n",
    "\nNOTE:  There is no error checking done on the input file.\n",
    "\nUSAGE:\n       quorvel <input_file_name.ext> <output_file_name.ext>\n",
};

const std::string_view help_text =
    "Usage: quorvel [OPTION]... INPUT OUTPUT\n"
    "Convert the TRIANGLE file INPUT of a ray tracer into OUTPUT.\n"
    "The output's extension chooses its format: .stl binary STL, .obj Wavefront\n"
    "OBJ, .ply binary little-endian PLY, .glb binary glTF 2.0, .gltf glTF 2.0\n"
    "with its buffer in NAME.bin beside it, any other name the raw triangle file\n"
    "(one triangle per line). INPUT \"-\" reads standard input; OUTPUT \"-\"\n"
    "writes standard output (the texts then go to standard error). An existing\n"
    "OUTPUT is replaced only by a complete run (status 0): a run that fails or\n"
    "is stopped leaves it as it was, and says so.\n"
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
    "128+N stopped by signal N, 141 standard output as the output and its\n"
    "reader gone. Scripts check for 0: any other status is a failure.\n";

const std::string_view version_text = "quorvel 1.0\n";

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

std::string ending_text(std::string_view count, output_file::fate fate, const shown_name& out,
                        bool name_it) {
    std::string text(count);
    const char* what = nullptr;
    switch (fate) {
        case output_file::fate::written:
            text += " records written";
            if (name_it) text.append(" to ").append(out.c_str());
            return text;
        case output_file::fate::kept:
            what = " left as it was";
            break;
        case output_file::fate::removed:
            what = " removed";
            break;
        case output_file::fate::spoiled:
            what = " partly overwritten";
            break;
    }
    return text.append(" records converted; ").append(out.c_str()).append(what);
}

std::string ending_text(std::int64_t count, output_file::fate fate, const shown_name& out,
                        bool name_it) {
    return ending_text(std::to_string(count), fate, out, name_it);
}

// In the notes "\1" and "\2" stand for the two signals' numbers, "\3" for
// the records in the output file (platform::prepare_stop_note).
void prepare_stop_notes(const shown_name& out, bool existed, output_file::fate after,
                        std::int64_t count) {
    const std::string head = "quorvel: interrupted by signal \1, then \2 (";
    const std::string pending =
        head +
        ending_text("\3", existed ? output_file::fate::kept : output_file::fate::removed, out) +
        ")\n";
    const std::string settled =
        head +
        (count < 0 ? ending_text("\3", after, out, true) : ending_text(count, after, out, true)) +
        ")\n";
    platform::prepare_stop_note(pending.c_str(), settled.c_str());
}

void show_summary_of(std::int64_t count) {
    char line[96];
    const int n =
        std::snprintf(line, sizeof line, "Conversion complete : %lld lines scanned and written.\n",
                      static_cast<long long>(count));
    show_summary({line, static_cast<std::size_t>(std::max(n, 0))});
}

int refuse_unseekable(const shown_name& out) {
    complain(
        "%s: cannot write this format to a pipe, a terminal or a file opened for appending: it "
        "goes back to fill in counts",
        out.c_str());
    return exit_open;
}

}  // namespace quorvel
