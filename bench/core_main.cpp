// The conversion core alone: the converter's record loop and writers
// without the progress display, the banner or the summary, for measuring
// throughput and counting instructions.
//
//     core_convert <input> <output> [--weld]
//
// The output's extension chooses the writer as in quorvel (.stl, .obj,
// .ply, else raw). Prints nothing; the exit status is 0 when the whole
// input was converted.
#include <cstdio>
#include <cstring>

#include "command_line.h"
#include "input_stream.h"
#include "obj_output.h"
#include "platform.h"
#include "ply_output.h"
#include "raw_output.h"
#include "stl_output.h"
#include "triangle_input.h"

using namespace quorvel;

namespace {

// Reads every record and writes each complete one; false when the input
// held text that is no number, or a read or write failed.
template <triangle_writer Writer>
bool convert_all(input_stream& in, Writer& out) {
    triangle_record rec{};
    for (;;) {
        const int n = read_record(in, rec);
        if (n == static_cast<int>(record_values)) out.write(rec);
        if (in.error() != 0 || out.failed()) return false;
        if (in.eof()) return true;
        if (n != static_cast<int>(record_values)) return false;
    }
}

// 0 when the whole input reached the output, 2 when the output could not
// be created, 3 otherwise.
template <triangle_writer Writer>
int run(platform::handle in_fd, const char* path, Writer& out) {
    if (out.create(path, in_fd) != output_file::opened::ok) {
        std::perror("core_convert");
        return 2;
    }
    input_stream in(in_fd);
    const bool whole = convert_all(in, out);
    return out.finish() && whole ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        (void)std::fputs("usage: core_convert <input> <output> [--weld] [--no-normals] [--no-uv]\n",
                         stderr);
        return 1;
    }
    mesh_options mesh;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--weld") == 0) mesh.weld = true;
        if (std::strcmp(argv[i], "--no-normals") == 0) mesh.normals = false;
        if (std::strcmp(argv[i], "--no-uv") == 0) mesh.uv = false;
    }
    const platform::handle in_fd = platform::open_input(argv[1]);
    if (in_fd == platform::no_handle) {
        std::perror("core_convert");
        return 2;
    }
    int status = 0;
    switch (format_of_name(argv[2])) {
        case output_format::stl: {
            stl_output out;
            status = run(in_fd, argv[2], out);
            break;
        }
        case output_format::obj: {
            obj_output out(mesh);
            status = run(in_fd, argv[2], out);
            break;
        }
        case output_format::ply: {
            ply_output out(mesh);
            status = run(in_fd, argv[2], out);
            break;
        }
        case output_format::raw: {
            raw_output out;
            status = run(in_fd, argv[2], out);
            break;
        }
    }
    platform::close(in_fd);
    return status;
}
