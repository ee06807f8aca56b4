// The test readers of the mesh outputs as a program, for the shell tests:
//
//     mesh_decode FORMAT FILE
//
// Prints the number of triangles and of vertices (0 for STL), then one line
// per triangle: its nine corner values as 8-digit hexadecimal bit patterns,
// followed by its corners' nine normal values and six texture coordinates
// where the file holds them.
// A file that breaks its layout gives the reason on standard error and
// status 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "mesh_decode.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mesh_decode stl|obj|ply FILE\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "mesh_decode: cannot read %s\n", argv[2]);
        return 2;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const decoded_mesh m = decode_mesh(argv[1], bytes);
    if (!m.error.empty()) {
        std::fprintf(stderr, "mesh_decode: %s: %s\n", argv[2], m.error.c_str());
        return 1;
    }
    std::printf("%zu %zu\n", m.triangles.size(), m.vertices.size());
    for (std::size_t t = 0; t < m.triangles.size(); ++t) {
        for (std::size_t i = 0; i < 9; ++i)
            std::printf(i == 0 ? "%08x" : " %08x", m.triangles[t][i]);
        if (!m.corner_normals.empty())
            for (std::uint32_t bits : m.corner_normals[t]) std::printf(" %08x", bits);
        if (!m.corner_uvs.empty())
            for (std::uint32_t bits : m.corner_uvs[t]) std::printf(" %08x", bits);
        std::printf("\n");
    }
    return 0;
}
