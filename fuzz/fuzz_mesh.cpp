// The mesh writers over arbitrary triangles. The first byte picks the
// writer (STL, OBJ, PLY, OBJ welded, PLY welded, GLB, GLB welded) and a
// limit; every 36 bytes after it are one triangle's nine corner values as
// raw bits, so every bit pattern turns up: -0, subnormals, infinities, NaN
// payloads. The file is read back by the tests' own readers, written apart
// from the writers: it must be well-formed, hold every triangle written, in
// order, with the bits given (OBJ keeps only that a NaN is a NaN; welding
// makes -0 and +0 one vertex, which keeps the bits of the first seen). GLB
// leaves out the triangles with a value that is not finite and holds
// exactly the others; its normals, all zero here, become face normals,
// which its reader checks for unit length, as it checks min and max.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "check.h"
#include "gltf_decode.h"
#include "gltf_output.h"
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
constexpr choice choices[] = {{"stl", false}, {"obj", false}, {"ply", false}, {"obj", true},
                              {"ply", true},  {"glb", false}, {"glb", true}};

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
    if constexpr (requires { out.left_out(); }) written -= out.left_out();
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
    if (c.format[0] == 'g') {
        // The limit in bytes: the header, the document and room for
        // `limit` separate triangles.
        const std::uint64_t bytes = limit == 0x7fffffffU
                                        ? gltf_output::most_glb_bytes
                                        : gltf_json_room(0) + 28 + std::uint64_t{limit} * 36;
        gltf_output out(gltf_output::container::glb, mesh_options{c.weld, true, false}, bytes);
        return write_all(out, data, triangles);
    }
    ply_output out(mesh_options{c.weld, false, false}, limit);
    return write_all(out, data, triangles);
}

bool finite_triangle(const std::uint8_t* at) {
    for (std::size_t i = 0; i < 9; ++i) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, at + 4 * i, 4);
        if ((bits & 0x7f800000U) == 0x7f800000U) return false;
    }
    return true;
}

decoded_mesh read_back(const choice& c) {
    if (c.format[0] != 'g') return decode_mesh(c.format, output.contents());
    const decoded_gltf g = decode_glb(output.contents());
    decoded_mesh m;
    m.error = g.error;
    m.triangles = g.triangles;
    return m;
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

    const decoded_mesh mesh = read_back(c);
    check(mesh.error.empty(), "the file reads back");
    check(mesh.triangles.size() == written, "the count is that of the triangles written");
    const std::uint8_t* at = data + 1;
    for (std::size_t t = 0; t < mesh.triangles.size(); ++t, at += 36) {
        if (c.format[0] == 'g')
            while (!finite_triangle(at)) at += 36;  // left out
        for (std::size_t i = 0; i < 9; ++i) {
            std::uint32_t wrote = 0;
            std::memcpy(&wrote, at + 4 * i, 4);
            check(same_value(wrote, mesh.triangles[t][i], c), "every corner value reads back");
        }
    }
    return 0;
}
