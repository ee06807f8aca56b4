#include "mesh_decode.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

std::uint32_t u32_at(std::string_view b, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 4; i-- > 0;) v = v << 8 | static_cast<unsigned char>(b[at + i]);
    return v;
}

std::uint16_t u16_at(std::string_view b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) |
                                      static_cast<unsigned char>(b[at + 1]) << 8);
}

decoded_mesh failure(std::string why) {
    decoded_mesh m;
    m.error = std::move(why);
    return m;
}

// The triangles of an indexed mesh: each face's three vertices.
void corners_from_faces(decoded_mesh& m, const std::vector<std::array<std::uint64_t, 3>>& faces) {
    for (const auto& f : faces) {
        corner_bits c{};
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t j = 0; j < 3; ++j) c[3 * k + j] = m.vertices[f[k]][j];
        m.triangles.push_back(c);
    }
}

// Splits text at each `sep`; the last piece is what follows the last one.
std::vector<std::string_view> split(std::string_view text, char sep) {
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
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A decimal count or index of at most 19 digits, no sign, no blank.
bool read_count(std::string_view s, std::uint64_t& n) {
    if (!all_digits(s) || s.size() > 19 || (s.size() > 1 && s[0] == '0')) return false;
    n = 0;
    for (char c : s) n = n * 10 + static_cast<std::uint64_t>(c - '0');
    return true;
}

// An OBJ number: "nan", "inf", "-inf", or an optional "-", digits with an
// optional fraction, an optional exponent "e" sign digits.
bool obj_number_shape(std::string_view s) {
    if (s == "nan" || s == "inf" || s == "-inf") return true;
    if (!s.empty() && s[0] == '-') s.remove_prefix(1);
    const std::size_t e = s.find('e');
    std::string_view mantissa = s.substr(0, e);
    if (e != std::string_view::npos) {
        const std::string_view exponent = s.substr(e + 1);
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
    if (b.size() < 84)
        return failure("shorter than the 84-byte header: " + std::to_string(b.size()));
    if (b.substr(0, 5) == "solid") return failure("header begins with \"solid\"");
    const std::uint64_t count = u32_at(b, 80);
    if (b.size() != 84 + 50 * count)
        return failure("count " + std::to_string(count) + " but " + std::to_string(b.size()) +
                       " bytes");
    decoded_mesh m;
    for (std::uint64_t t = 0; t < count; ++t) {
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

decoded_mesh decode_obj(std::string_view text) {
    if (text.empty() || text.back() != '\n') return failure("does not end with a line feed");
    if (text.find('\r') != std::string_view::npos) return failure("holds a carriage return");
    std::vector<std::string_view> lines = split(text, '\n');
    lines.pop_back();  // the empty piece after the last line feed
    if (lines[0].substr(0, 2) != "# ")
        return failure("first line is not a comment: " + std::string(lines[0]));
    decoded_mesh m;
    std::vector<std::array<std::uint64_t, 3>> faces;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string_view> f = split(lines[i], ' ');
        const std::string where =
            "line " + std::to_string(i + 1) + " \"" + std::string(lines[i]) + "\"";
        if (f.size() != 4) return failure(where + ": not a keyword and three fields");
        if (f[0] == "v") {
            vertex_bits v{};
            for (std::size_t j = 0; j < 3; ++j) {
                if (!obj_number(f[j + 1], v[j])) return failure(where + ": bad number");
                m.numbers.emplace_back(f[j + 1]);
            }
            m.vertices.push_back(v);
        } else if (f[0] == "f") {
            std::array<std::uint64_t, 3> face{};
            for (std::size_t j = 0; j < 3; ++j)
                if (!read_count(f[j + 1], face[j]) || face[j] == 0 || face[j] > m.vertices.size())
                    return failure(where + ": index is not a vertex defined before");
            for (std::uint64_t& n : face) --n;
            faces.push_back(face);
        } else {
            return failure(where + ": unknown line");
        }
    }
    corners_from_faces(m, faces);
    return m;
}

decoded_mesh decode_ply(std::string_view b) {
    constexpr std::string_view end_line = "\nend_header\n";
    const std::size_t end = b.find(end_line);
    if (end == std::string_view::npos) return failure("no end_header line");
    const std::vector<std::string_view> lines = split(b.substr(0, end + end_line.size() - 1), '\n');
    const std::string_view want[] = {"ply",
                                     "format binary_little_endian 1.0",
                                     "",
                                     "",
                                     "property float x",
                                     "property float y",
                                     "property float z",
                                     "",
                                     "property list uchar int vertex_indices",
                                     "end_header"};
    if (lines.size() != std::size(want))
        return failure("header has " + std::to_string(lines.size()) + " lines");
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!want[i].empty() && lines[i] != want[i])
            return failure("header line " + std::string(lines[i]));
    if (lines[2].substr(0, 8) != "comment ") return failure("third header line is no comment");
    std::uint64_t vertex_count = 0;
    std::uint64_t face_count = 0;
    if (lines[3].substr(0, 15) != "element vertex " ||
        !read_count(lines[3].substr(15), vertex_count))
        return failure("header line " + std::string(lines[3]));
    if (lines[7].substr(0, 13) != "element face " || !read_count(lines[7].substr(13), face_count))
        return failure("header line " + std::string(lines[7]));
    const std::string_view body = b.substr(end + end_line.size());
    if (body.size() != 12 * vertex_count + 13 * face_count)
        return failure(std::to_string(vertex_count) + " vertices and " +
                       std::to_string(face_count) + " faces but " + std::to_string(body.size()) +
                       " bytes after the header");
    decoded_mesh m;
    for (std::uint64_t v = 0; v < vertex_count; ++v)
        m.vertices.push_back(
            {u32_at(body, 12 * v), u32_at(body, 12 * v + 4), u32_at(body, 12 * v + 8)});
    std::vector<std::array<std::uint64_t, 3>> faces;
    for (std::uint64_t f = 0; f < face_count; ++f) {
        const std::size_t at = 12 * vertex_count + 13 * f;
        if (body[at] != 3) return failure("face " + std::to_string(f) + " is not a triangle");
        std::array<std::uint64_t, 3> face{};
        for (std::size_t j = 0; j < 3; ++j) {
            const auto index = static_cast<std::int32_t>(u32_at(body, at + 1 + 4 * j));
            if (index < 0 || static_cast<std::uint64_t>(index) >= vertex_count)
                return failure("face " + std::to_string(f) + " names vertex " +
                               std::to_string(index));
            face[j] = static_cast<std::uint64_t>(index);
        }
        faces.push_back(face);
    }
    corners_from_faces(m, faces);
    return m;
}

decoded_mesh decode_mesh(std::string_view format, std::string_view bytes) {
    if (format == "stl") return decode_stl(bytes);
    if (format == "obj") return decode_obj(bytes);
    if (format == "ply") return decode_ply(bytes);
    return failure("unknown format " + std::string(format));
}
