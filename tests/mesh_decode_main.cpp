// The test readers of the mesh outputs as a program, for the shell tests:
//
//     mesh_decode FORMAT FILE [attributes]
//
// Prints the number of triangles and of vertices (0 for STL), then one line
// per triangle: its nine corner values as 8-digit hexadecimal bit patterns,
// followed by its corners' nine normal values and six texture coordinates
// where the file holds them (OBJ, PLY). With "attributes", STL's face
// normal follows the corners too, and so do glTF's normals and texture
// coordinates, as OBJ's and PLY's.
// A file that breaks its layout gives the reason on standard error and
// status 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "gltf_decode.h"
#include "mesh_decode.h"

// FORMAT glb or gltf: the glTF reader, which finds a .gltf's buffer beside
// it; the vertices are the positions. With `attributes`, each triangle's
// corner normals and texture coordinates where the file holds them.
decoded_mesh decode_file(const std::string& format, const char* path, const std::string& bytes,
                         bool attributes) {
    if (format != "glb" && format != "gltf") return decode_mesh(format, bytes);
    const decoded_gltf g = decode_gltf_file(path, format == "glb");
    decoded_mesh m;
    m.error = g.error;
    m.triangles = g.triangles;
    m.vertices = g.positions;
    if (!attributes || !m.error.empty()) return m;
    for (std::size_t t = 0; t < g.triangles.size(); ++t) {
        corner_bits normals{};
        corner_uv_bits uvs{};
        for (std::size_t j = 0; j < 3; ++j) {
            const std::uint32_t v = g.corners[3 * t + j];
            for (std::size_t k = 0; k < 3 && g.normals; ++k)
                normals[3 * j + k] = g.normals_of[v][k];
            for (std::size_t k = 0; k < 2 && g.uv; ++k) uvs[2 * j + k] = g.uvs[v][k];
        }
        if (g.normals) m.corner_normals.push_back(normals);
        if (g.uv) m.corner_uvs.push_back(uvs);
    }
    return m;
}

int main(int argc, char** argv) {
    const bool attributes = argc == 4 && std::string(argv[3]) == "attributes";
    if (argc != 3 && !attributes) {
        std::fprintf(stderr, "usage: mesh_decode stl|obj|ply|glb|gltf FILE [attributes]\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mesh_decode: cannot read %s\n", argv[2]);
        return 2;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const decoded_mesh m = decode_file(argv[1], argv[2], bytes, attributes);
    if (!m.error.empty()) {
        std::fprintf(stderr, "mesh_decode: %s: %s\n", argv[2], m.error.c_str());
        return 1;
    }
    std::printf("%zu %zu\n", m.triangles.size(), m.vertices.size());
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        for (std::size_t i = 0; i < 9; ++i)
            std::printf(i == 0 ? "%08x" : " %08x", m.triangles[t][i]);
        if (attributes && !m.normals.empty())
            for (std::uint32_t bits : m.normals[t]) std::printf(" %08x", bits);
        if (!m.corner_normals.empty())
            for (std::uint32_t bits : m.corner_normals[t]) std::printf(" %08x", bits);
        if (!m.corner_uvs.empty())
            for (std::uint32_t bits : m.corner_uvs[t]) std::printf(" %08x", bits);
        std::printf("\n");
    }
    return 0;
}
