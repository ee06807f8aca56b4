// The JSON part of a glTF 2.0 file as the glTF writer makes it: one
// buffer, an interleaved vertex view (and with indices a second view after
// it), one mesh of one triangle primitive, one node, one scene. Without a
// triangle it is the asset and one empty scene, and no buffer at all.
//
//   {"asset":{"version":"2.0","generator":"quorvel 1.0"},"scene":0,
//    "scenes":[{"nodes":[0]}],"nodes":[{"mesh":0,"name":"scene"}],
//    "meshes":[{"name":"scene","primitives":[{"attributes":{"POSITION":0,"NORMAL":1,
//      "TEXCOORD_0":2},"indices":3,"mode":4}]}],
//    "accessors":[POSITION with min and max, NORMAL, TEXCOORD_0, indices],
//    "bufferViews":[vertices (byteStride), indices],
//    "buffers":[{"byteLength":B,"uri":"name.bin"}]}
//
// NORMAL, TEXCOORD_0 and the indices are there only when written; "uri"
// only for a buffer in a file of its own; "name" only when there is one. Numbers are integers, and
// min and max the shortest text that reads back as the same single value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvel {

struct gltf_content {
    bool normals = true;          // a NORMAL attribute, after POSITION
    bool uv = true;               // a TEXCOORD_0 attribute, after NORMAL
    bool indexed = false;         // UNSIGNED_INT indices, three per triangle
    std::uint64_t vertices = 0;   // without indices three per triangle
    std::uint64_t triangles = 0;  // 0: the document of an empty scene
    float min[3] = {};            // of the positions written
    float max[3] = {};
    std::string_view uri;   // the buffer's file, escaped; empty: none
    std::string_view name;  // the mesh's and the node's, escaped; empty: none
};

// Bytes of one vertex: 12 for the position, 12 for a normal, 8 for a
// texture coordinate.
constexpr std::size_t gltf_vertex_size(bool normals, bool uv) noexcept {
    return 12 + (normals ? 12 : 0) + (uv ? 8 : 0);
}

// The longest document for a uri of uri_size bytes and a name of
// name_size, both escaped.
constexpr std::size_t gltf_json_room(std::size_t uri_size, std::size_t name_size = 0) noexcept {
    return 1024 + uri_size + 2 * (name_size + 16);
}

// Writes the document to out (gltf_json_room bytes) and returns its length.
std::size_t put_gltf_json(char* out, const gltf_content& content) noexcept;

// The buffer file of a .gltf output: its name with ".bin" in place of the
// extension of its last component, or added when that has none.
std::string gltf_buffer_path(std::string_view output);
// The name of the mesh made from the input at input_path ("-": standard
// input, named "quorvel"): its last component, without its extension, and
// when that is ".gz" (in any case), without the one before it too
// ("scene.tri.gz" and "scene.tri" give "scene"). A dot that begins the
// name begins no extension.
std::string gltf_mesh_name(std::string_view input_path);
// Text as the content of a JSON string: quotation marks, backslashes and
// control characters escaped, UTF-8 as it is, every byte that is not part
// of a valid UTF-8 sequence (a maximal invalid part as one) replaced by
// U+FFFD, so that the document stays valid UTF-8.
std::string json_escaped(std::string_view text);
// A file name as a relative URI: letters, digits and "-._~" as they are,
// every other byte as %XX.
std::string uri_escaped(std::string_view name);

}  // namespace quorvel
