// The conversion core alone: the converter's record loop without the
// progress display, the banner or the summary, for measuring throughput.
//
//     core_convert <input> <output>
//
// Prints nothing; the exit status is 0 when the whole input was converted.
#include <cstdio>

#include "input_stream.h"
#include "platform.h"
#include "raw_output.h"
#include "triangle_input.h"

namespace {

// Reads every record and writes each complete one; false when the input
// held text that is no number, or a read or write failed.
bool convert_all(input_stream& in, output_file& out) {
    triangle_record rec{};
    for (;;) {
        const int n = read_record(in, rec);
        if (n == static_cast<int>(record_values)) out.write_line(rec);
        if (in.error() != 0 || out.failed()) return false;
        if (in.eof()) return true;
        if (n != static_cast<int>(record_values)) return false;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: core_convert <input> <output>\n", stderr);
        return 1;
    }
    const platform::handle in_fd = platform::open_input(argv[1]);
    output_file out;
    if (in_fd == platform::no_handle || !out.create(argv[2], in_fd)) {
        std::perror("core_convert");
        return 2;
    }
    input_stream in(in_fd);
    const bool whole = convert_all(in, out);
    platform::close(in_fd);
    return out.close() && whole ? 0 : 3;
}
