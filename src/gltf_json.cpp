/*
 * Builds a glTF document piece by piece in the caller's buffer, and derives the names and URIs
 * that go into it. put_gltf_json picks an empty scene or a full document, whose parts are appended
 * through one shared json_text cursor. The cursor checks no bounds, so the buffer must be as large
 * as gltf_json_room says. Accessor numbers are given out in put_mesh and hold only while
 * put_accessors emits its objects in the same order. Names and URIs are copied as they are, so
 * escaping has to come first.
 */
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
    // Twenty characters hold the largest value, 18446744073709551615; the bound covers the number,
    // not what is left of the buffer. An int operand would be ambiguous between this overload and
    // the float one.
    json_text& operator<<(std::uint64_t n) noexcept {
        p_ = std::to_chars(p_, p_ + 20, n).ptr;
        return *this;
    }
    // The shortest text that reads back as v; v is finite.
    json_text& operator<<(float v) noexcept {
        // The longest results, such as "-1.17549435e-38", take 15 characters.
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
    // The object is left open so that the caller can add min and max; the caller writes the
    // closing brace.
    j << "{\"bufferView\":" << view;
    if (offset != 0) j << ",\"byteOffset\":" << offset;
    j << ",\"componentType\":" << component << ",\"count\":" << count << ",\"type\":\"" << type
      << "\"";
}

// The separator is written only along with a name, so no stray comma is left without one.
void put_name(json_text& j, const gltf_content& c, std::string_view after) {
    if (!c.name.empty()) j << "\"name\":\"" << c.name << "\"" << after;
}

void put_mesh(json_text& j, const gltf_content& c) {
    // POSITION is accessor 0, so the optional ones count from 1: with texture coordinates and
    // indices but no normals, TEXCOORD_0 is 1 and the indices are 2.
    std::uint64_t next = 1;
    j << ",\"nodes\":[{";
    put_name(j, c, ",");
    j << "\"mesh\":0}],\"meshes\":[{";
    put_name(j, c, ",");
    j << "\"primitives\":[{\"attributes\":{\"POSITION\":0";
    if (c.normals) j << ",\"NORMAL\":" << next++;
    if (c.uv) j << ",\"TEXCOORD_0\":" << next++;
    j << "}";
    if (c.indexed) j << ",\"indices\":" << next;
    // Mode 4 is TRIANGLES.
    j << ",\"mode\":4}]}]";
}

void put_accessors(json_text& j, const gltf_content& c) {
    j << ",\"accessors\":[";
    put_accessor(j, 0, 0, float_type, c.vertices, "VEC3");
    // glTF requires min and max on the POSITION accessor; the others go without.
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
        // The offset within one vertex: 12 bytes of position, then 12 of normal if there is one.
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

// With normals, texture coordinates, 4 vertices and 2 indexed triangles, the stride is 32, the
// vertex view 128 bytes, the index view 24 bytes from offset 128, and the buffer 152.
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

// No NUL is written, and the caller pads the rest of its room itself.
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
    // One search finds the last dot or separator, whichever comes later. In "out.d/scene" that is
    // the slash, so the dot belongs to a directory and the result is "out.d/scene.bin".
    const std::size_t dot = output.find_last_of("./\\");
    const std::size_t stem =
        dot != std::string_view::npos && output[dot] == '.' ? dot : output.size();
    std::string path(output.substr(0, stem));
    path += ".bin";
    return path;
}

namespace {

#ifdef _WIN32
// The colon ends a drive prefix, as in "C:scene.tri".
constexpr std::string_view path_separators = "/\\:";
#else
constexpr std::string_view path_separators = "/";
#endif

// The name without its last extension, if it has one.
std::string_view without_extension(std::string_view name) noexcept {
    const std::size_t dot = name.find_last_of('.');
    return dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
}

bool is_gz(std::string_view extension) noexcept {
    // Setting bit 0x20 turns 'G' and 'Z' into lower case, and no other characters map to those two
    // letters.
    return extension.size() == 3 && extension[0] == '.' && (extension[1] | 0x20) == 'g' &&
           (extension[2] | 0x20) == 'z';
}

}  // namespace

std::string gltf_mesh_name(std::string_view input_path) {
    if (input_path == "-") return "quorvel";
    const std::size_t slash = input_path.find_last_of(path_separators);
    const std::string_view file =
        slash == std::string_view::npos ? input_path : input_path.substr(slash + 1);
    std::string_view name = without_extension(file);
    // The part of file past name is the extension just removed, dot included, or empty when there
    // was none.
    if (is_gz(file.substr(name.size()))) name = without_extension(name);
    // A path that ends in a separator leaves no name.
    return name.empty() ? "quorvel" : std::string(name);
}

namespace {

// The length of the valid UTF-8 sequence at the start of s, or 0; `part`
// is set to the bytes of the maximal invalid part there (at least 1).
std::size_t utf8_sequence(std::string_view s, std::size_t& part) noexcept {
    // Reads s[0] unchecked, so s must not be empty.
    const auto lead = static_cast<unsigned char>(s[0]);
    part = 1;
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;  // the bounds of the second byte
    unsigned char high = 0xbf;
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;   // no overlong forms
        high = lead == 0xed ? 0x9f : 0xbf;  // no surrogates
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;  // up to U+10FFFF
    } else {
        // Continuation bytes without a lead, 0xc0 and 0xc1 (overlong forms only) and 0xf5 and
        // above: each is an invalid part of one byte.
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if (i >= s.size()) return 0;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < (i == 1 ? low : 0x80) || c > (i == 1 ? high : 0xbf)) return 0;
        // Counts the bytes accepted so far. For e2 82 followed by 'A' it stops at 2, so those two
        // bytes are replaced together and 'A' is read afresh.
        part = i + 1;
    }
    return length;
}

}  // namespace

std::string json_escaped(std::string_view text) {
    constexpr char hex[] = "0123456789abcdef";
    std::string out;
    // The loop header does not advance; each path through the body moves at by one or more bytes.
    for (std::size_t at = 0; at < text.size();) {
        const char ch = text[at];
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x80) {
            std::size_t part = 0;
            const std::size_t n = utf8_sequence(text.substr(at), part);
            out += n > 0 ? text.substr(at, n) : std::string_view("\xef\xbf\xbd");  // U+FFFD
            at += n > 0 ? n : part;
            continue;
        }
        ++at;
        switch (ch) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 0xf];
                } else {
                    out += ch;
                }
        }
    }
    return out;
}

// A slash is escaped too, so this takes a single file name, not a path. Quotation marks and
// backslashes become %22 and %5C, so the result can go into a JSON string without json_escaped.
std::string uri_escaped(std::string_view name) {
    constexpr char hex[] = "0123456789ABCDEF";
    std::string uri;
    for (const char ch : name) {
        // Unsigned, so that bytes from 0x80 up give hex indices from 0 to 15: the UTF-8 bytes c3
        // a9 become "%C3%A9".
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
