// A reader of the converter's glTF 2.0 output (.glb, or .gltf with its
// buffer file), written for the tests from the container's and the
// document's layout alone, sharing no code with the writer. It is strict:
// a header, chunk or byte length that does not add up, padding that is not
// blanks, an accessor or view other than the one mesh of interleaved
// vertices (and indices) needs, an index out of range, a min or max that is
// not the positions' own, a value that is not finite, a normal that is
// not of unit length, or a document that is not UTF-8 or not JSON (strings
// and their escapes read as JSON defines them) makes it report an error
// instead of a mesh.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "mesh_decode.h"

using uv_bits = std::array<std::uint32_t, 2>;

struct decoded_gltf {
    std::string error;     // empty when the file is well-formed
    bool normals = false;  // a NORMAL attribute
    bool uv = false;       // a TEXCOORD_0 attribute
    bool indexed = false;  // indices present
    bool has_buffer = false;
    std::string uri;  // the buffer's uri, as written
    // The names of the node and the mesh, escapes decoded; empty: none.
    std::string node_name, mesh_name;
    // Per vertex, as their 32 bits.
    std::vector<vertex_bits> positions;
    std::vector<vertex_bits> normals_of;
    std::vector<uv_bits> uvs;
    // Three vertex numbers per triangle (0, 1, 2, ... without indices).
    std::vector<std::uint32_t> corners;
    // Each triangle's positions, as mesh_decode gives them.
    std::vector<corner_bits> triangles;
    // The POSITION accessor's min and max as texts.
    std::array<std::string, 3> min_text, max_text;
};

decoded_gltf decode_glb(std::string_view bytes);
// A .gltf document and the bytes of the buffer it names (unused when it
// names none).
decoded_gltf decode_gltf(std::string_view document, std::string_view buffer);
// A file by its name: .glb, or .gltf with its buffer read from the file
// its uri names (%XX decoded), beside it.
decoded_gltf decode_gltf_file(const std::string& path, bool binary);
