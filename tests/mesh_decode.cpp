/*
 * Decodes STL, OBJ and PLY bytes into one mesh structure, so that the same triangles can be
 * compared whatever format carried them. Each decoder accepts a narrow form of its format and
 * stops at the first deviation with an error text in an otherwise empty mesh. Coordinates are kept
 * as 32-bit float patterns, not as floats, so comparisons are exact even for NaN or negative zero.
 * STL states its triangles directly, while OBJ and PLY first fill vertex, normal and texture
 * coordinate lists and check every face index against them. Only then are the faces expanded into
 * per-corner triangles.
 */
#include "mesh_decode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// Assembles a little-endian value whatever the host's byte order, going from the last byte down to
// the first: 00 00 80 3f gives 0x3f800000, the pattern of 1.0f. The caller must have checked that
// four bytes exist at this offset.
std::uint32_t u32_at(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    // The cast to unsigned char keeps bytes from 0x80 up from being sign-extended and setting all
    // the higher bits.
    for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::uint16_t u16_at(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

// Starts from a fresh mesh, so whatever a decoder had gathered before the error is dropped and
// callers never get half a mesh.
decoded_mesh failure(std::string why) {
    decoded_mesh m;
    m.error = std::move(why);
    return m;
}

// One corner of a face: the numbers (from 0) of its position, texture
// coordinate and normal in their lists.
struct face_corner {
    // vt and vn stay 0 for corners that name none; they may be used as indices only when the mesh
    // has those lists.
    std::uint64_t v = 0, vt = 0, vn = 0;
};
using face = std::array<face_corner, 3>;

// The triangles of an indexed mesh: each face's three vertices, and their
// normals and texture coordinates when the mesh has them.
void corners_from_faces(decoded_mesh& m, const std::vector<face>& faces, bool normals, bool uvs) {
    // Indices are not checked here: both callers have already refused any face that points outside
    // the lists.
    for (const face& f : faces) {
        corner_bits c{};
        corner_bits n{};
        corner_uv_bits t{};
        for (std::size_t k = 0; k < 3; ++k) {
            // Corner k fills slots 3k to 3k+2, so the second corner's y lands in c[4]. Texture
            // coordinates take two slots per corner instead, 2k and 2k+1.
            for (std::size_t j = 0; j < 3; ++j) c[3 * k + j] = m.vertices[f[k].v][j];
            if (normals)
                for (std::size_t j = 0; j < 3; ++j) n[3 * k + j] = m.normal_list[f[k].vn][j];
            if (uvs)
                for (std::size_t j = 0; j < 2; ++j) t[2 * k + j] = m.uv_list[f[k].vt][j];
        }
        m.triangles.push_back(c);
        if (normals) m.corner_normals.push_back(n);
        if (uvs) m.corner_uvs.push_back(t);
    }
}

// Splits text at each `sep`; the last piece is what follows the last one.
std::vector<std::string_view> split(std::string_view text, char sep) {
    // Empty pieces are kept, so "5//3" gives "5", "" and "3", and two blanks in a row give an
    // empty field that later checks refuse. The result has at least one piece, even for empty
    // text. The pieces are views into the text and must not outlive it.
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(sep, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool all_digits(std::string_view s) {
    // Refusing the empty string is what makes "1.", ".5" and "5//" fail in the callers.
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A decimal count or index of at most 19 digits, no sign, no blank.
bool read_count(std::string_view s, std::uint64_t& n) {
    // Nineteen digits are at most 9999999999999999999, which still fits in 64 bits, so the sum
    // below cannot overflow. A leading zero is refused, but "0" itself passes.
    if (!all_digits(s) || s.size() > 19 || (s.size() > 1 && s[0] == '0')) return false;
    n = 0;
    for (char c : s) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    return true;
}

// An OBJ number: "nan", "inf", "-inf", or an optional "-", digits with an
// optional fraction, an optional exponent "e" sign digits.
bool obj_number_shape(std::string_view s) {
    if (s == "nan" || s == "inf" || s == "-inf") return true;
    // The sign comes off only after the special names were tried, so "-inf" passes while "-nan"
    // fails the digit check.
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    const std::size_t e = s.find('e');
    std::string_view mantissa = s.substr(0, e);
    if (e != std::string_view::npos) {
        const std::string_view exponent = s.substr(e + 1);
        // The exponent needs its sign and at least one digit: "1e+5" passes, "1e5" and "1e+" do
        // not.
        if (exponent.size() < 2 || (exponent[0] != '+' && exponent[0] != '-') ||
            !all_digits(exponent.substr(1)))
            return false;
    }
    const std::size_t point = mantissa.find('.');
    if (point == std::string_view::npos) return all_digits(mantissa);
    return all_digits(mantissa.substr(0, point)) && all_digits(mantissa.substr(point + 1));
}

bool obj_number(std::string_view s, std::uint32_t& bits) {
    if (!obj_number_shape(s)) return false;
    // strtof needs a terminating null, which a view into the file does not have.
    const std::string text(s);
    char* end = nullptr;
    const float v =
        std::strtof(text.c_str(), &end);  // C library reader; range errors still give the value
    if (end != text.c_str() + text.size()) return false;
    std::memcpy(&bits, &v, 4);
    return true;
}

}  // namespace

decoded_mesh decode_stl(std::string_view b) {
    // The header is 80 bytes followed by a 4-byte count, so a file with no triangles is exactly 84
    // bytes.
    if (b.size() < 84)
        return failure("shorter than the 84-byte header: " + std::to_string(b.size()));
    // Text STL files open with this word, and a reader could take a binary file that does the same
    // for text.
    if (b.substr(0, 5) == "solid") return failure("header begins with \"solid\"");
    const std::uint64_t count = u32_at(b, 80);
    // The size must match exactly, so two triangles mean 184 bytes. This also keeps every read in
    // the loop inside the data. The count is widened to 64 bits first, so the product cannot wrap.
    if (b.size() != 84 + 50 * count)
        return failure("count " + std::to_string(count) + " but " + std::to_string(b.size()) +
                       " bytes");
    decoded_mesh m;
    for (std::uint64_t t = 0; t < count; ++t) {
        // A 50-byte record holds the normal at 0, nine corner coordinates at 12 and the 16-bit
        // attribute at 48.
        const std::size_t at = 84 + 50 * t;
        vertex_bits n{};
        for (std::size_t j = 0; j < 3; ++j) n[j] = u32_at(b, at + 4 * j);
        corner_bits c{};
        for (std::size_t j = 0; j < 9; ++j) c[j] = u32_at(b, at + 12 + 4 * j);
        if (u16_at(b, at + 48) != 0)
            return failure("attribute not 0 in triangle " + std::to_string(t));
        m.normals.push_back(n);
        m.triangles.push_back(c);
    }
    return m;
}

// The shape of a face's corners: "v", "v/vt", "v//vn" or "v/vt/vn".
struct face_shape {
    bool uv = false;
    bool normal = false;
};

// One corner "v[/[vt][/vn]]" against the lists' sizes so far.
bool obj_face_corner(std::string_view text, const decoded_mesh& m, face_shape& shape,
                     face_corner& c) {
    const std::vector<std::string_view> parts = split(text, '/');
    // "5/" is refused here, as a slash must be followed by something. "5//" has three parts and
    // fails below on its empty normal index.
    if (parts.size() > 3 || (parts.size() == 2 && parts[1].empty())) return false;
    shape.uv = parts.size() >= 2 && !parts[1].empty();
    shape.normal = parts.size() == 3;
    auto index = [](std::string_view s, std::size_t size, std::uint64_t& n) {
        // OBJ counts from 1, so 0 is refused and the last valid number equals the list size; the
        // decrement then gives the position in the list.
        if (!read_count(s, n) || n == 0 || n > size) return false;
        --n;
        return true;
    };
    return index(parts[0], m.vertices.size(), c.v) &&
           (!shape.uv || index(parts[1], m.uv_list.size(), c.vt)) &&
           (!shape.normal || index(parts[2], m.normal_list.size(), c.vn));
}

// n numbers of an OBJ line into bits.
template <std::size_t n>
bool obj_numbers(const std::vector<std::string_view>& f, std::array<std::uint32_t, n>& out,
                 std::vector<std::string>* texts) {
    // f[0] is the keyword, so a line with n numbers has n + 1 fields.
    if (f.size() != n + 1) return false;
    for (std::size_t j = 0; j < n; ++j) {
        if (!obj_number(f[j + 1], out[j])) return false;
        // The spelling is kept beside the bits, so the written text of each number can be examined
        // too.
        if (texts != nullptr) texts->emplace_back(f[j + 1]);
    }
    return true;
}

decoded_mesh decode_obj(std::string_view text) {
    if (text.empty() || text.back() != '\n') return failure("does not end with a line feed");
    if (text.find('\r') != std::string_view::npos) return failure("holds a carriage return");
    std::vector<std::string_view> lines = split(text, '\n');
    // The text is known to end in a line feed, so this piece is there and at least one line
    // remains for lines[0].
    lines.pop_back();  // the empty piece after the last line feed
    if (lines[0].substr(0, 2) != "# ")
        return failure("first line is not a comment: " + std::string(lines[0]));
    decoded_mesh m;
    std::vector<face> faces;
    face_shape shape;  // every face's, the first one's
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> f = split(lines[i], ' ');
        const std::string where =
            "line " + std::to_string(i + 1) + " \"" + std::string(lines[i]) + "\"";
        if (f[0] == "v") {
            vertex_bits v{};
            if (!obj_numbers(f, v, &m.numbers)) return failure(where + ": not three numbers");
            m.vertices.push_back(v);
        } else if (f[0] == "vn") {
            vertex_bits n{};
            if (!obj_numbers(f, n, &m.numbers)) return failure(where + ": not three numbers");
            m.normal_list.push_back(n);
        } else if (f[0] == "vt") {
            uv_bits t{};
            if (!obj_numbers(f, t, &m.numbers)) return failure(where + ": not two numbers");
            m.uv_list.push_back(t);
        } else if (f[0] == "s") {
            if (f.size() != 2 || f[1] != "1" || m.smooth || !faces.empty())
                return failure(where + ": not one \"s 1\" before the faces");
            m.smooth = true;
        } else if (f[0] == "f") {
            if (f.size() != 4) return failure(where + ": not three corners");
            face fc{};
            for (std::size_t j = 0; j < 3; ++j) {
                face_shape here;
                // Checked against the lists as filled so far, so a face may only name lines above
                // it.
                if (!obj_face_corner(f[j + 1], m, here, fc[j]))
                    return failure(where + ": a corner names no line defined before");
                // faces is still empty during all of the first face, so without the j test its
                // second and third corners would replace the shape instead of being compared with
                // it.
                if (faces.empty() && j == 0) shape = here;
                if (here.uv != shape.uv || here.normal != shape.normal)
                    return failure(where + ": corners of different shapes");
            }
            faces.push_back(fc);
        } else {
            return failure(where + ": unknown line");
        }
    }
    // Works in both directions: "vt" or "vn" lines that no face uses are refused as well.
    if (!faces.empty() &&
        (shape.uv != !m.uv_list.empty() || shape.normal != !m.normal_list.empty()))
        return failure("the faces do not use every kind of line written");
    if (!faces.empty() && m.smooth != shape.normal)
        return failure(m.smooth ? "\"s 1\" without normals" : "normals without \"s 1\"");
    corners_from_faces(m, faces, shape.normal, shape.uv);
    return m;
}

// The vertex properties a PLY file may have: x y z, then nx ny nz, then
// s t, each group whole or not at all.
struct ply_layout {
    bool normals = false;
    bool uvs = false;
    // Gives 12 bytes for a position alone, 20 with texture coordinates, 24 with normals and 32
    // with both.
    std::size_t vertex_size() const { return 4 * (3 + (normals ? 3 : 0) + (uvs ? 2 : 0)); }
};

// The header lines after "element vertex N" up to "element face M".
bool ply_properties(const std::vector<std::string_view>& lines, std::size_t& i, ply_layout& l) {
    // Moves i only when the whole group matched. A partial group such as "nx" without "ny" leaves
    // i in place, and the caller then fails because it finds a property where the face element
    // belongs.
    auto group = [&](std::initializer_list<std::string_view> names) {
        std::size_t j = i;
        for (std::string_view n : names)
            if (j >= lines.size() || lines[j++] != "property float " + std::string(n)) return false;
        i = j;
        return true;
    };
    if (!group({"x", "y", "z"})) return false;
    l.normals = group({"nx", "ny", "nz"});
    l.uvs = group({"s", "t"});
    return true;
}

decoded_mesh decode_ply(std::string_view b) {
    constexpr std::string_view end_line = "\nend_header\n";
    const std::size_t end = b.find(end_line);
    if (end == std::string_view::npos) return failure("no end_header line");
    // The cut drops the final line feed, so the last piece is "end_header" and not an empty one.
    const std::vector<std::string_view> lines = split(b.substr(0, end + end_line.size() - 1), '\n');
    // Ten lines is the smallest header: four up to the vertex element, three for x y z, two for
    // the faces and the end line.
    if (lines.size() < 10 || lines[0] != "ply" || lines[1] != "format binary_little_endian 1.0")
        return failure("header does not begin as a binary little-endian PLY");
    if (lines[2].substr(0, 8) != "comment ") return failure("third header line is no comment");
    std::uint64_t vertex_count = 0;
    std::uint64_t face_count = 0;
    if (lines[3].substr(0, 15) != "element vertex " ||
        !read_count(lines[3].substr(15), vertex_count))
        return failure("header line " + std::string(lines[3]));
    std::size_t i = 4;
    ply_layout layout;
    if (!ply_properties(lines, i, layout))
        return failure("vertex properties are not x y z [nx ny nz] [s t]");
    if (lines.size() != i + 3 || lines[i].substr(0, 13) != "element face " ||
        !read_count(lines[i].substr(13), face_count) ||
        lines[i + 1] != "property list uchar int vertex_indices" || lines[i + 2] != "end_header")
        return failure("header does not end with the face element");
    const std::string_view body = b.substr(end + end_line.size());
    const std::size_t vertex_size = layout.vertex_size();
    // A face takes 13 bytes: one for the corner count and three 4-byte indices.
    if (body.size() != vertex_size * vertex_count + 13 * face_count)
        return failure(std::to_string(vertex_count) + " vertices and " +
                       std::to_string(face_count) + " faces but " + std::to_string(body.size()) +
                       " bytes after the header");
    decoded_mesh m;
    for (std::uint64_t v = 0; v < vertex_count; ++v) {
        std::size_t at = vertex_size * v;
        auto next = [&] {
            const std::uint32_t bits = u32_at(body, at);
            at += 4;
            return bits;
        };
        // Braced lists are evaluated left to right, so the calls to next read x, y, z in file
        // order. The same calls as function arguments would have no such guarantee.
        m.vertices.push_back({next(), next(), next()});
        if (layout.normals) m.normal_list.push_back({next(), next(), next()});
        if (layout.uvs) m.uv_list.push_back({next(), next()});
    }
    std::vector<face> faces;
    for (std::uint64_t f = 0; f < face_count; ++f) {
        const std::size_t at = vertex_size * vertex_count + 13 * f;
        if (body[at] != 3) return failure("face " + std::to_string(f) + " is not a triangle");
        face fc{};
        for (std::size_t j = 0; j < 3; ++j) {
            const auto index = static_cast<std::int32_t>(u32_at(body, at + 1 + 4 * j));
            // The indices are signed in the file, so ff ff ff ff reads as -1 and is refused before
            // the unsigned comparison.
            if (index < 0 || static_cast<std::uint64_t>(index) >= vertex_count)
                return failure("face " + std::to_string(f) + " names vertex " +
                               std::to_string(index));
            // PLY stores normals and texture coordinates with the vertex, so one index serves all
            // three lists.
            fc[j].v = fc[j].vt = fc[j].vn = static_cast<std::uint64_t>(index);
        }
        faces.push_back(fc);
    }
    corners_from_faces(m, faces, layout.normals, layout.uvs);
    return m;
}

decoded_mesh decode_mesh(std::string_view format, std::string_view bytes) {
    if (format == "stl") return decode_stl(bytes);
    if (format == "obj") return decode_obj(bytes);
    if (format == "ply") return decode_ply(bytes);
    return failure("unknown format " + std::string(format));
}
