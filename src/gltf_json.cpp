#include "gltf_json.h"

#include <algorithm>
#include <charconv>

namespace quorvel {

namespace {

constexpr std::uint64_t float_type = 5126;      // FLOAT
constexpr std::uint64_t index_type = 5125;      // UNSIGNED_INT
constexpr std::uint64_t vertex_target = 34962;  // ARRAY_BUFFER
constexpr std::uint64_t index_target = 34963;   // ELEMENT_ARRAY_BUFFER

// Appends to a document in place.
class json_text {
public:
    explicit json_text(char* out) noexcept : p_(out) {}
    json_text& operator<<(std::string_view text) noexcept {
        p_ = std::copy(text.begin(), text.end(), p_);
        return *this;
    }
    json_text& operator<<(std::uint64_t n) noexcept {
        p_ = std::to_chars(p_, p_ + 20, n).ptr;
        return *this;
    }
    // The shortest text that reads back as v; v is finite.
    json_text& operator<<(float v) noexcept {
        p_ = std::to_chars(p_, p_ + 16, v).ptr;
        return *this;
    }
    char* end() const noexcept { return p_; }

private:
    char* p_;
};

void put_vector(json_text& j, const float (&v)[3]) {
    j << "[" << v[0] << "," << v[1] << "," << v[2] << "]";
}

// An accessor of `count` elements of `type` in buffer view `view`.
void put_accessor(json_text& j, std::uint64_t view, std::uint64_t offset, std::uint64_t component,
                  std::uint64_t count, std::string_view type) {
    j << "{\"bufferView\":" << view;
    if (offset != 0) j << ",\"byteOffset\":" << offset;
    j << ",\"componentType\":" << component << ",\"count\":" << count << ",\"type\":\"" << type
      << "\"";
}

void put_mesh(json_text& j, const gltf_content& c) {
    std::uint64_t next = 1;
    j << ",\"nodes\":[{\"mesh\":0}],\"meshes\":[{\"primitives\":[{\"attributes\":{\"POSITION\":0";
    if (c.normals) j << ",\"NORMAL\":" << next++;
    if (c.uv) j << ",\"TEXCOORD_0\":" << next++;
    j << "}";
    if (c.indexed) j << ",\"indices\":" << next;
    j << ",\"mode\":4}]}]";
}

void put_accessors(json_text& j, const gltf_content& c) {
    j << ",\"accessors\":[";
    put_accessor(j, 0, 0, float_type, c.vertices, "VEC3");
    j << ",\"min\":";
    put_vector(j, c.min);
    j << ",\"max\":";
    put_vector(j, c.max);
    j << "}";
    if (c.normals) {
        j << ",";
        put_accessor(j, 0, 12, float_type, c.vertices, "VEC3");
        j << "}";
    }
    if (c.uv) {
        j << ",";
        put_accessor(j, 0, c.normals ? 24 : 12, float_type, c.vertices, "VEC2");
        j << "}";
    }
    if (c.indexed) {
        j << ",";
        put_accessor(j, 1, 0, index_type, 3 * c.triangles, "SCALAR");
        j << "}";
    }
    j << "]";
}

void put_buffers(json_text& j, const gltf_content& c) {
    const std::uint64_t stride = gltf_vertex_size(c.normals, c.uv);
    const std::uint64_t vertex_bytes = stride * c.vertices;
    const std::uint64_t index_bytes = c.indexed ? 12 * c.triangles : 0;
    j << ",\"bufferViews\":[{\"buffer\":0,\"byteLength\":" << vertex_bytes
      << ",\"byteStride\":" << stride << ",\"target\":" << vertex_target << "}";
    if (c.indexed)
        j << ",{\"buffer\":0,\"byteOffset\":" << vertex_bytes << ",\"byteLength\":" << index_bytes
          << ",\"target\":" << index_target << "}";
    j << "],\"buffers\":[{\"byteLength\":" << vertex_bytes + index_bytes;
    if (!c.uri.empty()) j << ",\"uri\":\"" << c.uri << "\"";
    j << "}]";
}

}  // namespace

std::size_t put_gltf_json(char* out, const gltf_content& content) noexcept {
    json_text j(out);
    j << "{\"asset\":{\"version\":\"2.0\",\"generator\":\"quorvel 1.0\"},\"scene\":0,\"scenes\":[";
    if (content.triangles == 0) {
        j << "{}]}";
    } else {
        j << "{\"nodes\":[0]}]";
        put_mesh(j, content);
        put_accessors(j, content);
        put_buffers(j, content);
        j << "}";
    }
    return static_cast<std::size_t>(j.end() - out);
}

std::string gltf_buffer_path(std::string_view output) {
    const std::size_t dot = output.find_last_of("./\\");
    const std::size_t stem =
        dot != std::string_view::npos && output[dot] == '.' ? dot : output.size();
    std::string path(output.substr(0, stem));
    path += ".bin";
    return path;
}

std::string uri_escaped(std::string_view name) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char ch : name) {
        const auto c = static_cast<unsigned char>(ch);
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~';
        if (plain) {
            uri += ch;
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 0xf];
        }
    }
    return uri;
}

}  // namespace quorvel
