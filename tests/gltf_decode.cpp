/*
 * Reads a glTF file back into a decoded_gltf and stops at the first thing that does not fit the
 * expected layout. decode_gltf_file picks decode_glb or decode_gltf, and both hand the JSON text
 * and the buffer's bytes to read_document, which checks the encoding, parses the text into a json
 * tree and passes the tree on to read_mesh. The checks report through fail(), whose exception the
 * entry points turn into the result's error text. JSON numbers stay as written and vertex values
 * stay as 32-bit patterns, so callers can compare both exactly; they become floats only inside the
 * checks.
 */
#include "gltf_decode.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <stdexcept>

namespace {

// ---- JSON -------------------------------------------------------------------------

struct json {
    // A value of any kind in one type: kind tells which of the fields below is in use, and the
    // others stay empty. A number keeps its spelling, so a min of -3.4028235e+38 can later be
    // compared as text.
    enum kind_t { null, boolean, number, string, array, object } kind = null;
    std::string text;  // a number as written, or a string's value
    std::vector<json> items;
    std::map<std::string, json> members;

    // The pointer goes into this object's own map, so it is valid only while the tree lives. On
    // anything but an object the map is empty and the result is null.
    const json* get(const std::string& key) const {
        const auto found = members.find(key);
        return found == members.end() ? nullptr : &found->second;
    }
};

// Derives from runtime_error so that the entry points' one handler for std::exception takes it
// together with what the standard library throws.
struct bad_file : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void fail(const std::string& why) { throw bad_file(why); }

// A recursive descent parser over text it does not own: the caller must keep the bytes alive while
// it runs. Between calls at_ is the next unread byte and never passes the end; each reader below
// leaves it just behind what it has read.
class json_parser {
public:
    explicit json_parser(std::string_view text) : t_(text) {}

    json document() {
        json v = value();
        skip_blanks();
        // Without this, a valid document followed by stray bytes would pass. In a .glb it also
        // catches chunk padding other than JSON white space.
        if (at_ != t_.size()) fail("text after the JSON document");
        return v;
    }

private:
    void skip_blanks() {
        while (at_ < t_.size() &&
               (t_[at_] == ' ' || t_[at_] == '\t' || t_[at_] == '\n' || t_[at_] == '\r'))
            ++at_;
    }
    char peek() {
        // Moves at_ past the blanks for good, so after a peek() the character it returned is the
        // one at at_, and a plain ++at_ consumes it.
        skip_blanks();
        if (at_ >= t_.size()) fail("JSON ends early");
        return t_[at_];
    }
    void expect(char c) {
        if (peek() != c)
            fail(std::string("JSON: expected '") + c + "' at byte " + std::to_string(at_));
        ++at_;
    }
    json value() {
        const char c = peek();
        if (c == '{') return object();
        if (c == '[') return array();
        if (c == '"') return string_value();
        if (c == '-' || (c >= '0' && c <= '9')) return number();
        for (std::string_view word : {"true", "false", "null"})
            if (t_.substr(at_, word.size()) == word) {
                at_ += word.size();
                json v;
                v.kind = word == "null" ? json::null : json::boolean;
                // The word itself is kept, as kind alone does not tell true from false.
                v.text = word;
                return v;
            }
        fail("JSON: unexpected character at byte " + std::to_string(at_));
    }
    json object() {
        json v;
        v.kind = json::object;
        expect('{');
        if (peek() == '}') {
            ++at_;
            return v;
        }
        for (;;) {
            // After a comma this demands a quote, so a trailing comma as in {"a":1,} is an error.
            const std::string key = string_value().text;
            expect(':');
            // emplace leaves the first entry in place and reports false for a repeated key; taking
            // either value silently would hide a writer that emits a member twice.
            if (!v.members.emplace(key, value()).second) fail("JSON: key twice: " + key);
            if (peek() == '}') {
                ++at_;
                return v;
            }
            expect(',');
        }
    }
    json array() {
        json v;
        v.kind = json::array;
        expect('[');
        if (peek() == ']') {
            ++at_;
            return v;
        }
        for (;;) {
            // After a comma value() must find something, so [1,] fails on the closing bracket.
            v.items.push_back(value());
            if (peek() == ']') {
                ++at_;
                return v;
            }
            expect(',');
        }
    }
    // A string, its escapes decoded into UTF-8. Raw control characters
    // and unpaired surrogates are errors, as JSON has it.
    json string_value() {
        json v;
        v.kind = json::string;
        expect('"');
        for (;;) {
            // Inside the quotes the bytes are read directly and not through peek(), which would
            // swallow blanks that belong to the string.
            if (at_ >= t_.size()) fail("JSON: string not closed");
            const char c = t_[at_++];
            if (c == '"') return v;
            // The cast matters where char is signed: the bytes of a UTF-8 sequence, 0x80 and up,
            // would be negative there and count as control characters.
            if (static_cast<unsigned char>(c) < 0x20) fail("JSON: control character in a string");
            if (c != '\\') {
                v.text += c;
                continue;
            }
            if (at_ >= t_.size()) fail("JSON: string not closed");
            const char e = t_[at_++];
            // The two texts run in parallel: the escape letter's place in the first is its
            // meaning's place in the second. For \n, k is 5, and meant[5] is the line feed.
            const std::string_view simple = "\"\\/bfnrt";
            const std::string_view meant = "\"\\/\b\f\n\r\t";
            if (const std::size_t k = simple.find(e); k != std::string_view::npos) {
                v.text += meant[k];
            } else if (e == 'u') {
                append_utf8(v.text, escaped_code_point());
            } else {
                fail(std::string("JSON: unknown escape \\") + e);
            }
        }
    }
    // The code point of \uXXXX (at_ after the u), a surrogate pair whole.
    std::uint32_t escaped_code_point() {
        std::uint32_t c = hex4();
        // A low surrogate has meaning only as the second half of a pair, which is read below; met
        // first it stands alone.
        if (c >= 0xdc00 && c <= 0xdfff) fail("JSON: lone low surrogate");
        if (c >= 0xd800 && c <= 0xdbff) {
            if (t_.substr(at_, 2) != "\\u") fail("JSON: lone high surrogate");
            at_ += 2;
            const std::uint32_t low = hex4();
            if (low < 0xdc00 || low > 0xdfff) fail("JSON: high surrogate without a low one");
            c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
        }
        return c;
    }
    std::uint32_t hex4() {
        // Checked once for all four digits, so the loop can read without testing for the end.
        if (at_ + 4 > t_.size()) fail("JSON: \\u needs four digits");
        std::uint32_t c = 0;
        for (int i = 0; i < 4; ++i) {
            const char h = t_[at_++];
            const std::string_view digits = "0123456789abcdef";
            const std::size_t d = digits.find(static_cast<char>(h | 0x20));
            if (d == std::string_view::npos) fail("JSON: \\u needs four hex digits");
            c = c << 4 | static_cast<std::uint32_t>(d);
        }
        return c;
    }
    // Picks the shortest form by range; the shifts bind tighter than the |. U+00E9 takes the
    // second branch: 0xc0 | 3 and 0x80 | 0x29, the bytes c3 a9. Surrogates do not reach this, as
    // escaped_code_point() joins or refuses them.
    static void append_utf8(std::string& to, std::uint32_t c) {
        auto byte = [&](std::uint32_t b) { to += static_cast<char>(b); };
        if (c < 0x80) {
            byte(c);
        } else if (c < 0x800) {
            byte(0xc0 | c >> 6);
            byte(0x80 | (c & 0x3f));
        } else if (c < 0x10000) {
            byte(0xe0 | c >> 12);
            byte(0x80 | (c >> 6 & 0x3f));
            byte(0x80 | (c & 0x3f));
        } else {
            byte(0xf0 | c >> 18);
            byte(0x80 | (c >> 12 & 0x3f));
            byte(0x80 | (c >> 6 & 0x3f));
            byte(0x80 | (c & 0x3f));
        }
    }
    // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?
    json number() {
        const std::size_t start = at_;
        // Consumes a run of digits and returns how many there were; an empty run is an error,
        // which rules out "-", "1." and "1e".
        auto digits = [&] {
            const std::size_t from = at_;
            while (at_ < t_.size() && t_[at_] >= '0' && t_[at_] <= '9') ++at_;
            if (at_ == from) fail("JSON: digits expected at byte " + std::to_string(at_));
            return at_ - from;
        };
        if (t_[at_] == '-') ++at_;
        const std::size_t first = at_;
        // A single 0 is fine, as in 0.5, where the run before the point has length 1. In 01 the
        // run has length 2 and starts with 0.
        if (digits() > 1 && t_[first] == '0') fail("JSON: leading zero");
        if (at_ < t_.size() && t_[at_] == '.') ++at_, digits();
        if (at_ < t_.size() && (t_[at_] == 'e' || t_[at_] == 'E')) {
            ++at_;
            if (at_ < t_.size() && (t_[at_] == '+' || t_[at_] == '-')) ++at_;
            digits();
        }
        json v;
        v.kind = json::number;
        v.text = t_.substr(start, at_ - start);
        return v;
    }

    std::string_view t_;
    std::size_t at_ = 0;
};

// JSON text must be UTF-8: every sequence of the shortest form, no
// surrogate, nothing past U+10FFFF.
void check_utf8(std::string_view t) {
    // Each round takes one whole sequence: the lead byte gives its length n and first bits, and
    // the following bytes add six bits each.
    for (std::size_t i = 0; i < t.size();) {
        const auto b = static_cast<unsigned char>(t[i]);
        std::size_t n = 0;
        std::uint32_t c = 0;
        if (b < 0x80) {
            n = 1, c = b;
        } else if ((b & 0xe0) == 0xc0) {
            n = 2, c = b & 0x1fU;
        } else if ((b & 0xf0) == 0xe0) {
            n = 3, c = b & 0x0fU;
        } else if ((b & 0xf8) == 0xf0) {
            n = 4, c = b & 0x07U;
        } else {
            fail("the document is not UTF-8 at byte " + std::to_string(i));
        }
        // Must come before the loop below, which reads up to byte i + n - 1.
        if (i + n > t.size()) fail("the document ends within a UTF-8 sequence");
        for (std::size_t k = 1; k < n; ++k) {
            const auto f = static_cast<unsigned char>(t[i + k]);
            if ((f & 0xc0) != 0x80) fail("the document is not UTF-8 at byte " + std::to_string(i));
            c = c << 6 | (f & 0x3fU);
        }
        // Indexed by the sequence's length: the least code point that needs so many bytes. The
        // bytes c0 af decode to 0x2f, below the 0x80 of two bytes, and are refused as overlong; ed
        // a0 80 gives 0xd800, a surrogate.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < least[n] || c > 0x10ffff || (c >= 0xd800 && c <= 0xdfff))
            fail("the document holds an invalid UTF-8 sequence at byte " + std::to_string(i));
        i += n;
    }
}

// ---- access ------------------------------------------------------------------------

const json& member(const json& o, const std::string& key) {
    // Something that is not an object fails in the same way as an object without the key, so calls
    // can be nested without checking each level. The reference returned points into the tree.
    const json* v = o.kind == json::object ? o.get(key) : nullptr;
    if (v == nullptr) fail("missing \"" + key + "\"");
    return *v;
}

// A whole number of at most 2^53.
std::uint64_t count(const json& v, const std::string& what) {
    // Only plain digits pass: 1e3 and 2.0 are refused although they are whole. Sixteen digits at
    // most keep strtoull from overflowing, and leave the products with strides further down within
    // 64 bits.
    if (v.kind != json::number || v.text.find_first_of(".eE-") != std::string::npos ||
        v.text.size() > 16)
        fail(what + " is not a count: " + v.text);
    return std::strtoull(v.text.c_str(), nullptr, 10);
}

std::uint64_t count_of(const json& o, const std::string& key) { return count(member(o, key), key); }

// For members glTF lets a writer omit: absent is the value that leaving it out stands for. A
// member that is present must still be a count.
std::uint64_t count_or(const json& o, const std::string& key, std::uint64_t absent) {
    const json* v = o.get(key);
    return v == nullptr ? absent : count(*v, key);
}

const json& only_item(const json& a, const std::string& what) {
    if (a.kind != json::array || a.items.size() != 1) fail(what + " must hold exactly one item");
    return a.items[0];
}

// Reports surplus keys only; a missing one is found when member() asks for it. Between them,
// nothing in the object goes unread without notice.
void allow_keys(const json& o, std::initializer_list<const char*> keys, const std::string& what) {
    if (o.kind != json::object) fail(what + " is not an object");
    for (const auto& [key, value] : o.members) {
        bool known = false;
        for (const char* k : keys) known = known || key == k;
        if (!known) fail(what + " has an unexpected \"" + key + "\"");
    }
}

// Puts four little-endian bytes together whatever the machine's own byte order: 00 00 80 3f
// becomes 0x3f800000. The bounds are not checked, so callers must first make sure that at + 4 does
// not pass the end.
std::uint32_t u32_at(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

float float_of(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// ---- the mesh --------------------------------------------------------------------

struct attribute {
    // Where the attribute must start within one interleaved vertex, in bytes.
    std::uint64_t offset;
    std::size_t width;
    const char* type;
};

// Checks one vertex attribute's accessor; returns its offset in the vertex.
std::uint64_t check_accessor(const json& a, std::uint64_t vertices, const attribute& want,
                             const std::string& what) {
    allow_keys(a, {"bufferView", "byteOffset", "componentType", "count", "type", "min", "max"},
               what);
    if (count_of(a, "bufferView") != 0) fail(what + ": not in the vertex view");
    if (count_or(a, "byteOffset", 0) != want.offset) fail(what + ": wrong byteOffset");
    if (count_of(a, "componentType") != 5126) fail(what + ": not FLOAT");
    // For POSITION itself this compares the count with itself; it has effect for the attributes
    // read after it.
    if (count_of(a, "count") != vertices) fail(what + ": count differs from POSITION's");
    if (member(a, "type").text != want.type) fail(what + ": not " + want.type);
    return want.offset;
}

// Keeps the texts for the tests to compare; check_bounds() compares their values once the
// positions are read.
void read_bounds(const json& a, decoded_gltf& m) {
    const json& min = member(a, "min");
    const json& max = member(a, "max");
    if (min.items.size() != 3 || max.items.size() != 3) fail("POSITION min/max not of 3 values");
    for (std::size_t i = 0; i < 3; ++i) {
        if (min.items[i].kind != json::number || max.items[i].kind != json::number)
            fail("POSITION min/max not numbers");
        m.min_text[i] = min.items[i].text;
        m.max_text[i] = max.items[i].text;
    }
}

// The min and max must read back as exactly the positions' own.
void check_bounds(const decoded_gltf& m) {
    for (std::size_t i = 0; i < 3; ++i) {
        // Needs at least one position. read_mesh() has by then refused a mesh without corners, and
        // corners exist only where vertices do.
        float lo = float_of(m.positions[0][i]);
        float hi = lo;
        for (const vertex_bits& p : m.positions) {
            lo = std::fmin(lo, float_of(p[i]));
            hi = std::fmax(hi, float_of(p[i]));
        }
        // Compared as floats, so a text of "0" matches a least value of -0. The text must lead
        // back to the same single-precision value, however many digits it has.
        if (std::strtof(m.min_text[i].c_str(), nullptr) != lo)
            fail("POSITION min " + m.min_text[i] + " is not the least value");
        if (std::strtof(m.max_text[i].c_str(), nullptr) != hi)
            fail("POSITION max " + m.max_text[i] + " is not the greatest value");
    }
}

void check_values(const decoded_gltf& m) {
    for (const vertex_bits& p : m.positions)
        for (std::uint32_t b : p)
            if (!std::isfinite(float_of(b))) fail("a position is not finite");
    for (const uv_bits& t : m.uvs)
        for (std::uint32_t b : t)
            if (!std::isfinite(float_of(b))) fail("a texture coordinate is not finite");
    for (const vertex_bits& n : m.normals_of) {
        const double x = float_of(n[0]), y = float_of(n[1]), z = float_of(n[2]);
        // Written as a negated <= so that a NaN length, for which every comparison is false, fails
        // too. The sum is taken in double, where the squares of even the largest floats do not
        // overflow.
        if (!(std::fabs(std::sqrt(x * x + y * y + z * z) - 1) <= 0.00674))
            fail("a normal is not of unit length");
    }
}

// Reads the vertices (and indices) of the one primitive from the buffer.
void read_mesh(const json& doc, std::string_view buffer, decoded_gltf& m) {
    const json& prim =
        only_item(member(only_item(member(doc, "meshes"), "meshes"), "primitives"), "primitives");
    allow_keys(prim, {"attributes", "indices", "mode"}, "the primitive");
    // An absent mode means 4, triangles, by glTF's default.
    if (count_or(prim, "mode", 4) != 4) fail("the primitive is not of triangles");
    const json& attributes = member(prim, "attributes");
    allow_keys(attributes, {"POSITION", "NORMAL", "TEXCOORD_0"}, "attributes");
    m.normals = attributes.get("NORMAL") != nullptr;
    m.uv = attributes.get("TEXCOORD_0") != nullptr;
    m.indexed = prim.get("indices") != nullptr;

    const json& accessors = member(doc, "accessors");
    // The flags count as 0 or 1: normals and texture coordinates without indices make 3. The
    // accessors asked for below differ in offset, type or view, so with the number exact none can
    // be left over unread.
    const std::size_t expected = 1 + m.normals + m.uv + m.indexed;
    if (accessors.items.size() != expected) fail("unexpected number of accessors");
    // Follows an index from the primitive into the accessors; the range is checked here, since the
    // index comes from the file.
    auto accessor = [&](const json& index) -> const json& {
        const std::uint64_t i = count(index, "accessor index");
        if (i >= accessors.items.size()) fail("accessor index out of range");
        return accessors.items[i];
    };
    const json& position = accessor(member(attributes, "POSITION"));
    const std::uint64_t vertices = count_of(position, "count");
    // Position, then normal, then texture coordinate, without gaps: 12 + 12 + 8 = 32 bytes with
    // both, 20 with texture coordinates alone. The offsets demanded below, 24 or 12 for
    // TEXCOORD_0, follow from the same order.
    const std::uint64_t stride = 12 + (m.normals ? 12 : 0) + (m.uv ? 8 : 0);
    check_accessor(position, vertices, {0, 3, "VEC3"}, "POSITION");
    if (m.normals)
        check_accessor(accessor(member(attributes, "NORMAL")), vertices, {12, 3, "VEC3"}, "NORMAL");
    if (m.uv)
        check_accessor(accessor(member(attributes, "TEXCOORD_0")), vertices,
                       {m.normals ? 24U : 12U, 2, "VEC2"}, "TEXCOORD_0");
    read_bounds(position, m);

    const json& views = member(doc, "bufferViews");
    if (views.items.size() != 1U + m.indexed) fail("unexpected number of buffer views");
    const json& vertex_view = views.items[0];
    allow_keys(vertex_view, {"buffer", "byteOffset", "byteLength", "byteStride", "target"},
               "the vertex view");
    if (count_of(vertex_view, "buffer") != 0 || count_or(vertex_view, "byteOffset", 0) != 0 ||
        count_of(vertex_view, "byteLength") != stride * vertices ||
        count_of(vertex_view, "byteStride") != stride || count_of(vertex_view, "target") != 34962)
        fail("the vertex view is not the interleaved vertices");
    // The end of the bytes accounted for so far. The index view must start exactly there, and the
    // final length must be the whole buffer.
    std::uint64_t length = stride * vertices;
    // This check is what lets the loop below call u32_at() freely, and it also bounds how much a
    // false count can make it store.
    if (length > buffer.size()) fail("the vertices pass the buffer's end");
    for (std::uint64_t v = 0; v < vertices; ++v) {
        const std::size_t at = static_cast<std::size_t>(stride * v);
        m.positions.push_back({u32_at(buffer, at), u32_at(buffer, at + 4), u32_at(buffer, at + 8)});
        if (m.normals)
            m.normals_of.push_back(
                {u32_at(buffer, at + 12), u32_at(buffer, at + 16), u32_at(buffer, at + 20)});
        if (m.uv) {
            const std::size_t t = at + (m.normals ? 24 : 12);
            m.uvs.push_back({u32_at(buffer, t), u32_at(buffer, t + 4)});
        }
    }
    if (m.indexed) {
        const json& ia = accessor(member(prim, "indices"));
        allow_keys(ia, {"bufferView", "componentType", "count", "type"}, "the indices");
        const std::uint64_t n = count_of(ia, "count");
        if (count_of(ia, "bufferView") != 1 || count_of(ia, "componentType") != 5125 ||
            member(ia, "type").text != "SCALAR")
            fail("the indices are not UNSIGNED_INT scalars in view 1");
        const json& iv = views.items[1];
        allow_keys(iv, {"buffer", "byteOffset", "byteLength", "target"}, "the index view");
        if (count_of(iv, "buffer") != 0 || count_of(iv, "byteOffset") != length ||
            count_of(iv, "byteLength") != 4 * n || count_of(iv, "target") != 34963)
            fail("the index view does not follow the vertices");
        if (length + 4 * n > buffer.size()) fail("the indices pass the buffer's end");
        for (std::uint64_t i = 0; i < n; ++i) {
            const std::uint32_t k = u32_at(buffer, static_cast<std::size_t>(length + 4 * i));
            // The triangles below look positions up by these numbers without a further check.
            if (k >= vertices) fail("an index out of range");
            m.corners.push_back(k);
        }
        length += 4 * n;
    } else {
        // Without indices each three vertices in a row are a triangle; numbering them lets the
        // code below treat both cases alike.
        for (std::uint64_t v = 0; v < vertices; ++v)
            m.corners.push_back(static_cast<std::uint32_t>(v));
    }
    // Also stops a file with no vertices, before check_bounds() reads the first position.
    if (m.corners.empty() || m.corners.size() % 3 != 0) fail("not a whole number of triangles");
    if (length != buffer.size()) fail("the buffer holds more than the views");
    for (std::size_t t = 0; t < m.corners.size(); t += 3) {
        // Nine values, corner by corner: the y of the second corner (k = 1, j = 1) lands in c[4].
        corner_bits c{};
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t j = 0; j < 3; ++j) c[3 * k + j] = m.positions[m.corners[t + k]][j];
        m.triangles.push_back(c);
    }
    check_bounds(m);
    check_values(m);
}

// The document: the asset, one scene, and either nothing more or the one
// node, mesh and buffer. Returns the buffer's byteLength, if any.
// A string member's value; absent: empty.
std::string text_of(const json& o, const std::string& key) {
    const json* v = o.get(key);
    if (v == nullptr) return {};
    if (v->kind != json::string) fail("\"" + key + "\" is not a string");
    return v->text;
}

void read_document(std::string_view text, std::string_view buffer, bool buffer_given,
                   decoded_gltf& m) {
    check_utf8(text);
    const json doc = json_parser(text).document();
    allow_keys(
        doc, {"asset", "scene", "scenes", "nodes", "meshes", "accessors", "bufferViews", "buffers"},
        "the document");
    const json& asset = member(doc, "asset");
    if (member(asset, "version").text != "2.0" || member(asset, "generator").text != "quorvel 1.0")
        fail("not the asset of a glTF 2.0 file by quorvel 1.0");
    if (count_of(doc, "scene") != 0) fail("the scene is not scene 0");
    const json& scene = only_item(member(doc, "scenes"), "scenes");
    m.has_buffer = doc.get("buffers") != nullptr;
    // No buffers entry means an empty scene. The narrower key list then refuses nodes, meshes or
    // accessors that would have no data behind them.
    if (!m.has_buffer) {
        allow_keys(doc, {"asset", "scene", "scenes"}, "the empty document");
        allow_keys(scene, {}, "the empty scene");
        // Only decode_glb() passes true, when a BIN chunk is there; decode_gltf() passes false, as
        // its buffer argument is unused in this case.
        if (buffer_given) fail("a buffer without a \"buffers\" entry");
        return;
    }
    const json& node = only_item(member(doc, "nodes"), "nodes");
    allow_keys(node, {"mesh", "name"}, "the node");
    if (count(only_item(member(scene, "nodes"), "the scene's nodes"), "node") != 0 ||
        count_of(node, "mesh") != 0)
        fail("the scene is not the one node of the one mesh");
    const json& mesh = only_item(member(doc, "meshes"), "meshes");
    allow_keys(mesh, {"primitives", "name"}, "the mesh");
    m.node_name = text_of(node, "name");
    m.mesh_name = text_of(mesh, "name");
    const json& b = only_item(member(doc, "buffers"), "buffers");
    if (const json* uri = b.get("uri")) m.uri = uri->text;
    // With the two equal, read_mesh() can measure the views against buffer.size() alone.
    if (count_of(b, "byteLength") != buffer.size()) fail("the buffer's byteLength is not its size");
    read_mesh(doc, buffer, m);
}

// ok tells whether the file could be opened, which an empty result alone would not; an empty file
// gives an empty string with ok true.
std::string slurp(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string uri_decoded(std::string_view uri) {
    std::string name;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        // A % with fewer than two characters behind it is copied as it stands.
        // "no%20extension.bin" becomes "no extension.bin".
        if (uri[i] == '%' && i + 2 < uri.size()) {
            name += static_cast<char>(std::stoi(std::string(uri.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            name += uri[i];
        }
    }
    return name;
}

}  // namespace

decoded_gltf decode_glb(std::string_view b) {
    decoded_gltf m;
    try {
        // The header takes 12 bytes and the first chunk's length and type 8 more, so 20 bytes must
        // be there before any of those fields is read; the size is tested first for that reason.
        if (b.size() < 20 || b.substr(0, 4) != "glTF" || u32_at(b, 4) != 2) fail("no GLB header");
        if (u32_at(b, 8) != b.size()) fail("the header's length is not the file's");
        const std::size_t json_length = u32_at(b, 12);
        if (b.substr(16, 4) != "JSON" || json_length % 4 != 0 || 20 + json_length > b.size())
            fail("no JSON chunk of a length divisible by 4");
        std::string_view text = b.substr(20, json_length);
        // Only spaces are cut. A text of nothing but spaces becomes empty, and the parser then
        // reports that the JSON ends early.
        const std::size_t end = text.find_last_not_of(' ');
        text = text.substr(0, end == std::string_view::npos ? 0 : end + 1);  // the blank padding
        std::string_view rest = b.substr(20 + json_length);
        std::string_view buffer;
        if (!rest.empty()) {
            // The chunk type's fourth byte is a zero, so the length is given: a view made from the
            // bare literal would end after BIN.
            if (rest.size() < 8 || rest.substr(4, 4) != std::string_view("BIN\0", 4))
                fail("what follows the JSON chunk is not a BIN chunk");
            const std::size_t bin_length = u32_at(rest, 0);
            // The chunk must reach exactly to the file's end, which leaves no room for further
            // chunks.
            if (bin_length % 4 != 0 || bin_length != rest.size() - 8)
                fail("the BIN chunk's length is not what follows it");
            buffer = rest.substr(8);
        }
        read_document(text, buffer, !rest.empty(), m);
        if (m.has_buffer && rest.empty()) fail("a buffer but no BIN chunk");
        if (!m.uri.empty()) fail("a GLB buffer with a uri");
    } catch (const std::exception& e) {
        // A new result, so that a failure halfway does not hand out flags or vertices already read
        // along with the error.
        decoded_gltf bad;
        bad.error = e.what();
        return bad;
    }
    return m;
}

decoded_gltf decode_gltf(std::string_view document, std::string_view buffer) {
    decoded_gltf m;
    try {
        read_document(document, buffer, false, m);
        // The bytes of a .gltf buffer lie in another file, so the uri that names it is required
        // here, while decode_glb() refuses one.
        if (m.has_buffer && m.uri.empty()) fail("a .gltf buffer without a uri");
    } catch (const std::exception& e) {
        decoded_gltf bad;
        bad.error = e.what();
        return bad;
    }
    return m;
}

decoded_gltf decode_gltf_file(const std::string& path, bool binary) {
    bool ok = false;
    const std::string bytes = slurp(path, ok);
    decoded_gltf m;
    if (!ok) {
        m.error = "cannot read " + path;
        return m;
    }
    if (binary) return decode_glb(bytes);
    // The buffer's file is the one its uri names, beside the document.
    std::string uri;
    try {
        // A first parse just to find the buffer's name. The full checks, UTF-8 among them, follow
        // when decode_gltf() parses the same bytes again.
        const json doc = json_parser(bytes).document();
        if (const json* buffers = doc.get("buffers"))
            uri = uri_decoded(member(only_item(*buffers, "buffers"), "uri").text);
    } catch (const std::exception& e) {
        m.error = e.what();
        return m;
    }
    // Taken when the document has no buffers. An empty uri comes here too, and decode_gltf()
    // reports it as an error.
    if (uri.empty()) return decode_gltf(bytes, {});
    const std::size_t slash = path.find_last_of('/');
    // Keeps the slash, so dir + uri is a path as it stands: "a/b.gltf" gives "a/". Without a slash
    // dir is empty, and the buffer is looked for in the working directory, like the document
    // itself.
    const std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string buffer = slurp(dir + uri, ok);
    if (!ok) {
        m.error = "cannot read the buffer " + dir + uri;
        return m;
    }
    return decode_gltf(bytes, buffer);
}
