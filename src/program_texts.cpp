/*
 * Holds the program's fixed texts as constants and builds its variable messages at run time. Error
 * lines go through complain, which formats into a stack buffer and then either stores the line in
 * a vector or writes it to standard error. The choice hangs on one pointer per thread, set by
 * capture_messages, so capturing has to be switched on in the thread that will complain, before it
 * does. ending_text words the state in which a run leaves its output, and prepare_stop_notes
 * builds both of its notes from it ahead of any signal.
 */
#include "program_texts.h"

#include <algorithm>
#include <cstdarg>
#include <new>

#include "platform.h"
#include "progress_display.h"

namespace quorvel {

// The version number is written out here and again in version_text, so a new version has to change
// both.
const std::string_view banner =
    "Quorvel v1.0\n"
    "Copyright (c) 2026 Quorvel developers.\n"
    "Free software under the MIT licence.\n"
    "It comes with no warranty of any kind.\n"
    "The licence text is in the file LICENSE.\n";

// Six separate strings, unlike the joined pieces of the banner. The commas matter: with one
// missing, two neighbours would join and the last element would be an empty view, without a
// compile error.
const std::string_view usage_texts[6] = {
    "\nThis program is designed to be used exclusively with the TRIANGLE output\n",
    "files created by Ostravek's Polyray version 1.6a or later.\n",
    "The output file is raw triangle data that can be used with other programs\n",
    "that can import raw data, such as Belmorin's POVCAD and CLAY programs.\n",
    "\nNOTE:  There is no error checking done on the input file.\n",
    "\nUSAGE:\n       quorvel <input_file_name.ext> <output_file_name.ext>\n",
};

// One literal joined from its pieces, so each line needs its own \n. Option descriptions start
// after 23 characters; "  -o, --output-dir=DIR" takes 22 of them, so its description begins on the
// next line. The text is far longer than the 1013 characters complain can pass on, so it cannot be
// printed that way.
const std::string_view help_text =
    "Usage: quorvel [OPTION]... INPUT OUTPUT\n"
    "  or:  quorvel -o DIR [OPTION]... INPUT...\n"
    "Convert the TRIANGLE file INPUT of a ray tracer into OUTPUT.\n"
    "The output's extension chooses its format: .stl binary STL, .obj Wavefront\n"
    "OBJ, .ply binary little-endian PLY, .glb binary glTF 2.0, .gltf glTF 2.0\n"
    "with its buffer in NAME.bin beside it, any other name the raw triangle file\n"
    "(one triangle per line). INPUT \"-\" reads standard input; OUTPUT \"-\"\n"
    "writes standard output (the texts then go to standard error). An existing\n"
    "OUTPUT is replaced only by a complete run (status 0): a run that fails or\n"
    "is stopped leaves it as it was, and says so.\n"
    "An OUTPUT whose first line holds 24 numbers is a TRIANGLE file: it is\n"
    "refused (status 2) and must be removed first to be replaced. Names after\n"
    "OUTPUT are ignored; to convert several files, use -o DIR (below).\n"
    "\n"
    "INPUT that starts with the gzip magic bytes (a .gz file, or compressed\n"
    "standard input) is decompressed as it is read, every member in turn;\n"
    "damaged or cut compressed data is a read failure (status 4).\n"
    "\n"
    "glTF output names its mesh and node after INPUT, without the folder and\n"
    "extensions (scene.tri.gz gives scene; standard input gives quorvel).\n"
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
    "      --strict         the input must be numbers apart, in whole records,\n"
    "                       each beginning a line: numbers run together, values\n"
    "                       after the last whole record, or a record that ends\n"
    "                       inside a line (short or long of values) are errors\n"
    "                       (status 3); without it a record that begins inside\n"
    "                       a line draws a warning\n"
    "  -o, --output-dir=DIR\n"
    "                       every name is an input: NAME.tri becomes\n"
    "                       DIR/NAME.EXT, EXT the format's (-f, default raw);\n"
    "                       each file is converted on its own, a failure never\n"
    "                       stops the others; status 0 when all converted, else\n"
    "                       that of the first file not converted\n"
    "  -j, --jobs=N         with -o: convert N files at once (default: one per\n"
    "                       processor)\n"
    "      --stats          after a completed run, a report of the mesh on\n"
    "                       standard error: triangles, bounds, welded positions,\n"
    "                       open, non-manifold and wound-alike edges, parts,\n"
    "                       closed or not, area and volume\n"
    "      --axes=A,B,C     the output's x, y, z are the input's axes A, B, C, each\n"
    "                       x, y or z with an optional '-' (x,z,y swaps y and z;\n"
    "                       x,y,-z mirrors z): positions and normals, exactly; a\n"
    "                       mirror also swaps corners 2 and 3 of each triangle\n"
    "      --scale=S        positions times S, a positive decimal (25.4, 1e-3),\n"
    "                       each product rounded once to single precision\n"
    "      --help           show this help and exit\n"
    "      --version        show the version and exit\n"
    "      --               end the options: all later arguments are names\n"
    "\n"
    "STL, PLY and glTF need an output that can be rewritten in place (a file,\n"
    "not a pipe, terminal or append). Exit status: 0 converted, 1 usage, 2 a\n"
    "file cannot be opened or used, or OUTPUT is a TRIANGLE file, 3 input text\n"
    "that is not a number (or, strict, numbers run together, trailing values or\n"
    "a record that ends inside a line), 4 read or write failure,\n"
    "128+N stopped by signal N, 141 standard output as the output and its\n"
    "reader gone. Scripts check for 0: any other status is a failure.\n";

const std::string_view version_text = "quorvel 1.0\n";

namespace {

// Null means that messages go to standard error. The vector is not owned: it must stay alive until
// this thread sets another target or null. Being thread_local, it lets threads collect messages
// side by side without a lock.
thread_local std::vector<std::string>* captured = nullptr;

}  // namespace

// Affects the calling thread only. A second call replaces the target rather than nesting, and null
// brings back standard error.
void capture_messages(std::vector<std::string>* lines) noexcept { captured = lines; }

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
    // vsnprintf returns the length the whole message would have had, or a negative value on
    // failure. The clamp turns that into what is really in the buffer: a message of 5000
    // characters counts as room - 1 = 1013, so n is 1022 and the line feed still fits at
    // line[1022]; a failure leaves the prefix alone.
    std::size_t n = prefix.size() + std::min(static_cast<std::size_t>(std::max(m, 0)), room - 1);
    if (captured != nullptr) {
        try {
            // Stored without the prefix and without a line feed, unlike the written form.
            captured->emplace_back(line + prefix.size(), n - prefix.size());
        } catch (const std::bad_alloc&) {  // the message is written instead
            // Clearing the pointer also makes the test below fall through to the write. Later
            // messages of this thread then go to standard error too, until capture_messages is
            // called again; lines already stored stay in the vector.
            captured = nullptr;
        }
        if (captured != nullptr) return;
    }
    line[n++] = '\n';
    show_error_place();
    // Prefix, message and line feed go out in a single call, not piece by piece.
    platform::write_all(platform::standard_error, line, n);
}

// A character for a message: itself when printable, else as \xNN.
const char* shown(int c, char (&buf)[8]) {
    // The mask keeps the second form to two hex digits when c is negative, as a sign-extended char
    // can be: -23 gives \xE9. Both forms fit the 8 bytes with their final zero.
    if (c >= 0x20 && c < 0x7f)
        (void)std::snprintf(buf, sizeof buf, "'%c'", c);
    else
        (void)std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(c & 0xff));
    // Points into the caller's buffer, so the result lasts only as long as that does, and two
    // characters in one message need two buffers.
    return buf;
}

// The count comes as text so that a placeholder such as "\3" can stand in for a number not yet
// known. name_it matters only for a written file; the other fates name it regardless. For "12",
// removed and a.stl the result is "12 records converted; a.stl removed".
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
    // The temporary string outlives the call, and the other overload copies it into its result, so
    // no view is left dangling.
    return ending_text(std::to_string(count), fate, out, name_it);
}

// In the notes "\1" and "\2" stand for the two signals' numbers, "\3" for
// the records in the output file (platform::prepare_stop_note).
void prepare_stop_notes(const shown_name& out, bool existed, output_file::fate after,
                        std::int64_t count) {
    if (shown_as_job()) return;  // one note serves every job of a batch
    const std::string head = "quorvel: interrupted by signal \1, then \2 (";
    const std::string pending =
        head +
        ending_text("\3", existed ? output_file::fate::kept : output_file::fate::removed, out) +
        ")\n";
    // A negative count means that the number is not known yet, so "\3" stays in the note. With
    // count 12 and a written a.stl, the part in brackets is "12 records written to a.stl".
    const std::string settled =
        head +
        (count < 0 ? ending_text("\3", after, out, true) : ending_text(count, after, out, true)) +
        ")\n";
    platform::prepare_stop_note(pending.c_str(), settled.c_str());
}

void show_summary_of(std::int64_t count) {
    char line[96];
    // The cast matches %lld whatever type int64_t is on the platform. The longest count, 20
    // characters with its sign, makes 70 in all, well inside the 96.
    const int n =
        std::snprintf(line, sizeof line, "Conversion complete : %lld lines scanned and written.\n",
                      static_cast<long long>(count));
    show_summary({line, static_cast<std::size_t>(std::max(n, 0))});
}

// For formats whose counts are known only at the end, such as the vertex and face numbers in a PLY
// header. It returns the exit status rather than ending the program.
int refuse_unseekable(const shown_name& out) {
    complain(
        "%s: cannot write this format to a pipe, a terminal or a file opened for appending: it "
        "goes back to fill in counts",
        out.c_str());
    return exit_open;
}

}  // namespace quorvel
