// The mesh writers over arbitrary triangles. The first byte picks the
// writer (STL, OBJ, PLY, OBJ welded, PLY welded) and a limit; every 36
// bytes after it are one triangle's nine corner values as raw bits, so
// every bit pattern turns up: -0, subnormals, infinities, NaN payloads.
// The file is read back by the tests' own readers, written apart from the
// writers: it must be well-formed, hold every triangle written, in order,
// with the bits given (OBJ keeps only that a NaN is a NaN; welding makes
// -0 and +0 one vertex, which keeps the bits of the first seen).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "check.h"
#include "memory_file.h"
#include "mesh_decode.h"
#include "obj_output.h"
#include "ply_output.h"
#include "stl_output.h"

using namespace quorvel;

namespace {

memory_file output;

struct choice {
    const char* format;
    bool weld;
};
constexpr choice choices[] = {
    {"stl", false}, {"obj", false}, {"ply", false}, {"obj", true}, {"ply", true}};

bool same_value(std::uint32_t wrote, std::uint32_t read, const choice& c) {
    if (nan_bits(wrote)) return c.format[0] == 'o' ? nan_bits(read) : read == wrote;
    if (c.weld && (wrote & 0x7fffffffU) == 0) return (read & 0x7fffffffU) == 0;
    return read == wrote;
}

// Writes the triangles with the writer, up to `limit` of them (0: no limit
// of its own, the writer may refuse sooner); returns how many it took.
template <class Writer>
std::uint64_t write_all(Writer& out, const std::uint8_t* data, std::size_t triangles) {
    check(out.create(output.path(), platform::no_handle) == output_file::opened::ok,
          "output created");
    triangle_record rec{};
    std::uint64_t written = 0;
    for (std::size_t t = 0; t < triangles; ++t) {
        std::memcpy(&rec, data + 36 * t, 36);
        out.write(rec);
        if (out.failed()) break;
        ++written;
    }
    check(out.finish() || out.failed(), "a finish fails only after a refused triangle");
    check(out.records_in_file() == written, "every triangle taken reached the file");
    return written;
}

std::uint64_t write_with(const choice& c, std::uint32_t limit, const std::uint8_t* data,
                         std::size_t triangles) {
    if (c.format[0] == 's') {
        stl_output out(limit);
        return write_all(out, data, triangles);
    }
    if (c.format[0] == 'o') {
        obj_output out(mesh_options{c.weld, false, false});
        return write_all(out, data, triangles);
    }
    ply_output out(mesh_options{c.weld, false, false}, limit);
    return write_all(out, data, triangles);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    output.open("quorvel-fuzz-mesh");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const choice& c = choices[data[0] % std::size(choices)];
    // The upper bits of the first byte lower the format's limit, so that the
    // refusal of a triangle beyond it is reached too.
    const std::uint32_t limit = data[0] >= 0xf0 ? 1U + (data[0] & 0x7U) * 3U : 0x7fffffffU;
    const std::size_t triangles = (size - 1) / 36;
    const std::uint64_t written = write_with(c, limit, data + 1, triangles);

    const decoded_mesh mesh = decode_mesh(c.format, output.contents());
    check(mesh.error.empty(), "the file reads back");
    check(mesh.triangles.size() == written, "the count is that of the triangles written");
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
        for (std::size_t i = 0; i < 9; ++i) {
            std::uint32_t wrote = 0;
            std::memcpy(&wrote, data + 1 + 36 * t + 4 * i, 4);
            check(same_value(wrote, mesh.triangles[t][i], c), "every corner value reads back");
        }
    }
    return 0;
}
