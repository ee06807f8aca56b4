// The mesh writers over arbitrary triangles. The first byte picks the
// writer (STL, OBJ, PLY, OBJ welded, PLY welded, GLB, GLB welded) and a
// limit; in the second,
// bit 0 leaves the normals out and bit 1 the texture coordinates; every 96
// bytes after them are one record's 24 values as raw bits, so every bit
// pattern turns up: -0, subnormals, infinities, NaN payloads. The file is
// read back by the tests' own readers, written apart from the writers: it
// must be well-formed, hold every triangle written, in order, with the bits
// given of every value the format holds (OBJ keeps only that a NaN is a
// NaN; welding makes -0 and +0 one value, which keeps the bits of the first
// seen). GLB holds exactly the triangles whose written values are all
// finite; their texture coordinates are (u, 1 - v), a normal of unit length
// is kept and any other one replaced by one that is (its reader checks
// that, and min and max).
#include <cmath>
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
constexpr std::size_t record_size = sizeof(triangle_record);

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
        std::memcpy(&rec, data + record_size * t, record_size);
        out.write(rec);
        if (out.failed()) break;
        ++written;
    }
    check(out.finish() || out.failed(), "a finish fails only after a refused triangle");
    if constexpr (requires { out.left_out(); }) written -= out.left_out();
    check(out.records_in_file() == written, "every triangle taken reached the file");
    return written;
}

std::uint64_t write_with(const choice& c, const mesh_options& mesh, std::uint32_t limit,
                         const std::uint8_t* data, std::size_t triangles) {
    if (c.format[0] == 's') {
        stl_output out(limit);
        return write_all(out, data, triangles);
    }
    if (c.format[0] == 'o') {
        obj_output out(mesh);
        return write_all(out, data, triangles);
    }
    if (c.format[0] == 'g') {
        // The limit in bytes: the header, the document and room for
        // `limit` vertices of positions alone.
        const std::uint64_t bytes = limit == 0x7fffffffU
                                        ? gltf_output::most_glb_bytes
                                        : gltf_json_room(0, 7) + 28 + std::uint64_t{limit} * 12;
        gltf_output out(gltf_output::container::glb, mesh, "-", bytes);  // named "quorvel"
        return write_all(out, data, triangles);
    }
    ply_output out(mesh, limit);
    return write_all(out, data, triangles);
}

float as_float(std::uint32_t bits) {
    float v = 0;
    std::memcpy(&v, &bits, 4);
    return v;
}

// Whether GLB keeps the record: every position, and every texture
// coordinate it writes, finite.
bool kept_in_glb(const std::uint32_t (&v)[24], const mesh_options& mesh) {
    for (std::size_t i = 0; i < 24; ++i)
        if ((i < 9 || (i >= 18 && mesh.uv)) && !std::isfinite(as_float(v[i]))) return false;
    return true;
}

// The GLB read back, its triangles' normals and texture coordinates as
// mesh_decode gives them.
decoded_mesh glb_read_back(const mesh_options& mesh) {
    const decoded_gltf g = decode_glb(output.contents());
    decoded_mesh m;
    m.error = g.error;
    m.triangles = g.triangles;
    for (std::size_t t = 0; t + 2 < g.corners.size(); t += 3) {
        corner_bits n{};
        corner_uv_bits uv{};
        for (std::size_t k = 0; k < 3; ++k) {
            const std::uint32_t v = g.corners[t + k];
            for (std::size_t j = 0; j < 3 && mesh.normals; ++j) n[3 * k + j] = g.normals_of[v][j];
            for (std::size_t j = 0; j < 2 && mesh.uv; ++j) uv[2 * k + j] = g.uvs[v][j];
        }
        if (mesh.normals) m.corner_normals.push_back(n);
        if (mesh.uv) m.corner_uvs.push_back(uv);
    }
    return m;
}

// One GLB triangle against the record it came from.
void check_glb_triangle(const std::uint32_t (&wrote)[24], const decoded_mesh& m, std::size_t t,
                        const choice& c) {
    for (std::size_t i = 0; i < 9; ++i)
        check(same_value(wrote[i], m.triangles[t][i], c), "every corner value reads back");
    for (std::size_t k = 0; k < 3 && !m.corner_normals.empty(); ++k) {
        const double x = as_float(wrote[9 + 3 * k]), y = as_float(wrote[10 + 3 * k]),
                     z = as_float(wrote[11 + 3 * k]);
        if (!(std::fabs(std::sqrt(x * x + y * y + z * z) - 1) <= 0.00674)) continue;  // replaced
        for (std::size_t j = 0; j < 3; ++j)
            check(same_value(wrote[9 + 3 * k + j], m.corner_normals[t][3 * k + j], c),
                  "every unit normal reads back");
    }
    for (std::size_t k = 0; k < 3 && !m.corner_uvs.empty(); ++k) {
        check(same_value(wrote[18 + 2 * k], m.corner_uvs[t][2 * k], c), "u reads back");
        const float flipped = 1.0F - as_float(wrote[19 + 2 * k]);
        std::uint32_t want = 0;
        std::memcpy(&want, &flipped, 4);
        check(same_value(want, m.corner_uvs[t][2 * k + 1], c), "v reads back as 1 - v");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    output.open("quorvel-fuzz-mesh");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const choice& c = choices[data[0] % std::size(choices)];
    // The upper bits of the first byte lower the format's limit, so that the
    // refusal of a triangle beyond it is reached too.
    const std::uint32_t limit = data[0] >= 0xf0 ? 1U + (data[0] & 0x7U) * 3U : 0x7fffffffU;
    const mesh_options mesh{c.weld, (data[1] & 1) == 0, (data[1] & 2) == 0};
    const bool stl = c.format[0] == 's';
    const std::size_t triangles = (size - 2) / record_size;
    const std::uint64_t written = write_with(c, mesh, limit, data + 2, triangles);

    const bool glb = c.format[0] == 'g';
    const decoded_mesh m = glb ? glb_read_back(mesh) : decode_mesh(c.format, output.contents());
    check(m.error.empty(), "the file reads back");
    check(m.triangles.size() == written, "the count is that of the triangles written");
    check(m.corner_normals.size() == (mesh.normals && !stl ? written : 0), "normals as asked");
    check(m.corner_uvs.size() == (mesh.uv && !stl ? written : 0), "texture coordinates as asked");
    for (std::size_t t = 0, r = 0; t < m.triangles.size(); ++t, ++r) {
        std::uint32_t wrote[24];
        std::memcpy(wrote, data + 2 + record_size * r, record_size);
        if (glb) {
            while (!kept_in_glb(wrote, mesh))  // left out
                std::memcpy(wrote, data + 2 + record_size * ++r, record_size);
            check_glb_triangle(wrote, m, t, c);
            continue;
        }
        for (std::size_t i = 0; i < 9; ++i)
            check(same_value(wrote[i], m.triangles[t][i], c), "every corner value reads back");
        for (std::size_t i = 0; i < 9 && !m.corner_normals.empty(); ++i)
            check(same_value(wrote[9 + i], m.corner_normals[t][i], c), "every normal reads back");
        for (std::size_t i = 0; i < 6 && !m.corner_uvs.empty(); ++i)
            check(same_value(wrote[18 + i], m.corner_uvs[t][i], c),
                  "every texture coordinate reads back");
    }
    return 0;
}
