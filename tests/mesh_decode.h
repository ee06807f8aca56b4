// Readers of the three mesh outputs, written for the tests from the byte
// layouts alone and sharing no code with the writers. Each reader is strict:
// anything the layout does not allow (a wrong count, a stray byte, a CR, an
// index out of range, a header line out of place) makes it report an error
// instead of a mesh.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Corner values as their 32 bits, in the order x1 x2 x3 y1 y2 y3 z1 z2 z3.
using corner_bits = std::array<std::uint32_t, 9>;
using vertex_bits = std::array<std::uint32_t, 3>;
using uv_bits = std::array<std::uint32_t, 2>;
// A triangle's three texture coordinates: u1 v1 u2 v2 u3 v3.
using corner_uv_bits = std::array<std::uint32_t, 6>;

struct decoded_mesh {
    std::string error;                   // empty when the file is well-formed
    std::vector<corner_bits> triangles;  // each triangle's corners, in file order
    std::vector<vertex_bits> normals;    // binary STL: each triangle's normal
    std::vector<vertex_bits> vertices;   // OBJ and PLY: the vertex list
    std::vector<std::string> numbers;    // OBJ: the text of every vertex number, in order
    // OBJ and PLY, when the file holds them: each triangle's corner normals
    // (x y z of its first, second and third corner) and texture coordinates.
    std::vector<corner_bits> corner_normals;
    std::vector<corner_uv_bits> corner_uvs;
    // OBJ: the "vn" and "vt" lines; PLY: every vertex's normal and (s, t).
    std::vector<vertex_bits> normal_list;
    std::vector<uv_bits> uv_list;
    bool smooth = false;  // OBJ: an "s 1" line before the faces
};

decoded_mesh decode_stl(std::string_view bytes);
decoded_mesh decode_obj(std::string_view text);
decoded_mesh decode_ply(std::string_view bytes);
// By format name: "stl", "obj" or "ply".
decoded_mesh decode_mesh(std::string_view format, std::string_view bytes);

// Whether the bits are a NaN.
inline bool nan_bits(std::uint32_t b) { return (b & 0x7fffffffU) > 0x7f800000U; }
