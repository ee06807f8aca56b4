// The mesh writers driven in-process: triangles given as bit patterns are
// written to a temporary file, which the test readers (mesh_decode.h) read
// back. Every expected value comes from the test's own table, never from
// the writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <unistd.h>

#include "mesh_decode.h"
#include "obj_output.h"
#include "ply_output.h"
#include "stl_output.h"

using namespace quorvel;

namespace {

namespace fs = std::filesystem;

// ---- values --------------------------------------------------------------------

constexpr std::uint32_t pos_zero = 0x00000000, neg_zero = 0x80000000;
constexpr std::uint32_t one = 0x3f800000, two = 0x40000000, three = 0x40400000, four = 0x40800000;
constexpr std::uint32_t six = 0x40c00000, nine = 0x41100000, tenth = 0x3dcccccd;
constexpr std::uint32_t min_subnormal = 0x00000001, max_subnormal = 0x007fffff,
                        neg_min_subnormal = 0x80000001;
constexpr std::uint32_t two_127 = 0x7f000000, two_127_next = 0x7f000001, largest = 0x7f7fffff;
constexpr std::uint32_t neg_largest = 0xff7fffff;
// 1000.01764, -1000.04724, 1000.02356: eight significant digits do not
// tell them from their neighbours.
constexpr std::uint32_t nine_digits_a = 0x447a0121, nine_digits_b = 0xc47a0306,
                        nine_digits_c = 0x447a0182;
constexpr std::uint32_t pos_inf = 0x7f800000, neg_inf = 0xff800000;
constexpr std::uint32_t quiet_nan = 0x7fc00000, neg_nan = 0xffc00000, signalling_nan = 0x7f800001;
constexpr std::uint32_t payload_nan = 0x7fc12345;

float value(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// The options of a mesh of positions alone, as the first writers made it.
mesh_options positions_only(bool weld) { return {weld, false, false}; }

struct table_triangle {
    const char* name;
    corner_bits corners;
    bool zero_normal;  // no area, or a corner that is not finite
};

const table_triangle value_table[] = {
    {"negative_zeros",
     {neg_zero, neg_zero, neg_zero, one, neg_zero, pos_zero, pos_zero, one, neg_zero},
     false},
    {"subnormals", {0, 0, 0, min_subnormal, 0, 0, 0, max_subnormal, neg_min_subnormal}, false},
    {"smallest_subnormal_edges", {0, 0, 0, min_subnormal, 0, 0, 0, min_subnormal, 0}, false},
    {"from_2_127_up",
     {neg_largest, 0, 0, largest, 0, 0, two_127, two_127_next, neg_largest},
     false},
    {"nine_digits",
     {nine_digits_a, nine_digits_b, nine_digits_c, tenth, nine_digits_c, nine_digits_a,
      nine_digits_b, tenth, one},
     false},
    {"infinities", {pos_inf, 0, 0, 0, one, 0, 0, 0, neg_inf}, true},
    {"nans", {quiet_nan, neg_nan, signalling_nan, payload_nan, 0, 0, 0, one, 0}, true},
    {"one_nan_coordinate", {one, 0, 0, 0, one, 0, 0, 0, payload_nan}, true},
    {"collinear", {one, two, three, two, four, six, three, six, nine}, true},
    {"one_point", {tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth, tenth}, true},
    {"two_equal_corners", {one, 0, 0, one, 0, 0, 0, one, 0}, true},
};

std::vector<corner_bits> table_corners() {
    std::vector<corner_bits> v;
    for (const table_triangle& t : value_table) v.push_back(t.corners);
    return v;
}

// Thousands of triangles, more than one output buffer of each format, of
// bit patterns from every class (xorshift, so the same every run).
std::vector<corner_bits> many_triangles(std::size_t n) {
    std::vector<corner_bits> v(n);
    std::uint32_t x = 0x12345678;
    for (corner_bits& c : v)
        for (std::uint32_t& b : c) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            b = x;
        }
    return v;
}

triangle_record record_of(const corner_bits& c) {
    triangle_record r{};
    float* const corners[] = {&r.x1, &r.x2, &r.x3, &r.y1, &r.y2, &r.y3, &r.z1, &r.z2, &r.z3};
    for (std::size_t i = 0; i < 9; ++i) *corners[i] = value(c[i]);
    r.a1 = r.misc6 = 0.5F;
    return r;
}

// ---- checks ------------------------------------------------------------------------

// Same bits, or both NaN (the text formats keep no NaN payload).
bool same_value(std::uint32_t got, std::uint32_t want, bool payload_kept) {
    if (!payload_kept && nan_bits(want)) return nan_bits(got);
    return got == want;
}

void expect_triangles(const decoded_mesh& m, const std::vector<corner_bits>& want,
                      bool payload_kept) {
    ASSERT_EQ(m.error, "");
    ASSERT_EQ(m.triangles.size(), want.size());
    for (std::size_t t = 0; t < want.size(); ++t)
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_TRUE(same_value(m.triangles[t][i], want[t][i], payload_kept))
                << "triangle " << t << " value " << i << ": " << std::hex << m.triangles[t][i]
                << ", expected " << want[t][i];
}

// The unit normal of (c2 - c1) x (c3 - c1) worked out in long double, where
// the differences of single values are exact and nothing overflows.
void expect_normal(const corner_bits& c, const vertex_bits& got, bool zero, const char* name) {
    SCOPED_TRACE(name);
    if (zero) {
        for (std::uint32_t b : got) EXPECT_EQ(value(b), 0.0F) << std::hex << b;
        return;
    }
    long double e1[3], e2[3];
    for (std::size_t j = 0; j < 3; ++j) {
        e1[j] = static_cast<long double>(value(c[3 + j])) - value(c[j]);
        e2[j] = static_cast<long double>(value(c[6 + j])) - value(c[j]);
    }
    const long double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                              e1[0] * e2[1] - e1[1] * e2[0]};
    const long double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    ASSERT_GT(length, 0.0L);
    for (std::size_t j = 0; j < 3; ++j)
        EXPECT_NEAR(value(got[j]), static_cast<double>(n[j] / length), 1e-6) << "component " << j;
}

// Significant digits of a number text: the digits of its mantissa without
// leading and trailing zeros.
int significant_digits(std::string_view text) {
    std::string digits;
    for (char ch : text.substr(0, text.find('e')))
        if (ch >= '0' && ch <= '9') digits += ch;
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string::npos) return 0;
    return static_cast<int>(digits.find_last_not_of('0') - first + 1);
}

// Whether a decimal of `digits` significant digits reads back as v: the
// nearest such decimal and its two neighbours are tried.
bool shorter_text_reads_back(float v, int digits) {
    char text[64];
    (void)std::snprintf(text, sizeof text, "%.*e", digits - 1, static_cast<double>(v));
    const char* e = std::strchr(text, 'e');
    std::string mantissa(static_cast<const char*>(text), e);
    mantissa.erase(std::remove(mantissa.begin(), mantissa.end(), '.'), mantissa.end());
    const long long m = std::atoll(mantissa.c_str());
    const int exponent = std::atoi(e + 1) - (digits - 1);
    for (long long candidate = m - 1; candidate <= m + 1; ++candidate) {
        (void)std::snprintf(text, sizeof text, "%llde%d", candidate, exponent);
        if (std::strtof(text, nullptr) == v) return true;
    }
    return false;
}

// The fewest significant digits that read back as v.
int fewest_digits(float v) {
    int digits = 1;
    while (digits < 9 && !shorter_text_reads_back(v, digits)) ++digits;
    return digits;
}

// Every OBJ number is the shortest text of its value ("nan", "inf", "-inf",
// "0" and "-0" aside): it has the fewest significant digits that read back,
// or it is a whole number written out that is no longer than those digits
// with an exponent ("d.ddde+XX").
void expect_shortest_texts(const decoded_mesh& m) {
    for (const std::string& text : m.numbers) {
        const float v = std::strtof(text.c_str(), nullptr);
        if (std::isnan(v)) {
            EXPECT_EQ(text, "nan");
            continue;
        }
        if (std::isinf(v)) continue;  // the decoder took only "inf" and "-inf"
        const int digits = significant_digits(text);
        if (digits == 0) {
            EXPECT_EQ(text, std::signbit(v) ? "-0" : "0");
            continue;
        }
        const int fewest = fewest_digits(v);
        const std::size_t exponent_form = (std::signbit(v) ? 1U : 0U) +
                                          static_cast<std::size_t>(fewest) +
                                          (fewest > 1 ? 1U : 0U) + 4U;
        EXPECT_LE(text.size(), exponent_form) << text;
        if (digits != fewest) {
            EXPECT_EQ(text.find_first_of(".e"), std::string::npos)
                << text << ": " << digits << " digits, " << fewest << " would do";
        }
    }
}

// ---- files ----------------------------------------------------------------------------

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class mesh_writer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "quorvel-mesh-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr) << std::strerror(errno);
        dir_ = name;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Writes the triangles with w and reads the file back as `format`.
    // Every write must succeed.
    template <class W>
    decoded_mesh write_all(W& w, std::string_view format,
                           const std::vector<corner_bits>& triangles) {
        const std::string path = (dir_ / ("out." + std::string(format))).string();
        EXPECT_EQ(w.create(path.c_str(), platform::no_handle), output_file::opened::ok);
        for (const corner_bits& c : triangles) {
            w.write(record_of(c));
            EXPECT_FALSE(w.failed()) << w.error_text();
        }
        EXPECT_TRUE(w.finish()) << w.error_text();
        EXPECT_EQ(w.records_in_file(), triangles.size());
        return decode_mesh(format, slurp(path));
    }

    // Writes until the writer refuses a triangle, which must be number
    // `refused_at`; returns the file read back.
    template <class W>
    decoded_mesh write_until_refused(W& w, std::string_view format,
                                     const std::vector<corner_bits>& triangles,
                                     std::size_t refused_at, const char* why) {
        const std::string path = (dir_ / ("out." + std::string(format))).string();
        EXPECT_EQ(w.create(path.c_str(), platform::no_handle), output_file::opened::ok);
        std::size_t n = 0;
        for (; n < triangles.size() && !w.failed(); ++n) w.write(record_of(triangles[n]));
        EXPECT_EQ(n, refused_at + 1) << "refused after " << n << " triangles";
        EXPECT_STREQ(w.error_text(), why);
        EXPECT_FALSE(w.finish());
        EXPECT_EQ(w.records_in_file(), refused_at);
        return decode_mesh(format, slurp(path));
    }

    fs::path dir_;
};

// ---- the value table ---------------------------------------------------------------

TEST_F(mesh_writer, stl_keeps_every_bit_and_gives_unit_normals) {
    stl_output w;
    const decoded_mesh m = write_all(w, "stl", table_corners());
    expect_triangles(m, table_corners(), true);
    ASSERT_EQ(m.normals.size(), std::size(value_table));
    for (std::size_t t = 0; t < m.normals.size(); ++t)
        expect_normal(value_table[t].corners, m.normals[t], value_table[t].zero_normal,
                      value_table[t].name);
}

TEST_F(mesh_writer, obj_numbers_read_back_to_the_same_bits) {
    obj_output w(positions_only(false));
    const decoded_mesh m = write_all(w, "obj", table_corners());
    expect_triangles(m, table_corners(), false);
    EXPECT_EQ(m.vertices.size(), 3 * std::size(value_table));
    expect_shortest_texts(m);
    // The values that need nine digits get them.
    for (const std::string& text : m.numbers)
        if (text.rfind("1000.0", 0) == 0 || text.rfind("-1000.0", 0) == 0) {
            EXPECT_EQ(significant_digits(text), 9) << text;
        }
}

TEST_F(mesh_writer, obj_layout_of_one_triangle) {
    obj_output w(positions_only(false));
    const std::vector<corner_bits> t = {
        {one, neg_zero, tenth, pos_inf, neg_inf, quiet_nan, min_subnormal, largest, nine_digits_b},
        {one, two, three, four, six, nine, 0, 0, 0}};
    write_all(w, "obj", t);
    const std::string text = slurp(dir_ / "out.obj");
    const std::string body = text.substr(text.find('\n') + 1);
    EXPECT_EQ(body,
              "v 1 -0 0.1\nv inf -inf nan\nv 1e-45 3.4028235e+38 -1000.04724\nf 1 2 3\n"
              "v 1 2 3\nv 4 6 9\nv 0 0 0\nf 4 5 6\n");
}

TEST_F(mesh_writer, ply_keeps_every_bit) {
    ply_output w(positions_only(false));
    const decoded_mesh m = write_all(w, "ply", table_corners());
    expect_triangles(m, table_corners(), true);
    EXPECT_EQ(m.vertices.size(), 3 * std::size(value_table));
}

// More than one output buffer, every class of value.
TEST_F(mesh_writer, thousands_of_triangles_in_every_format) {
    const std::vector<corner_bits> t = many_triangles(5000);
    {
        stl_output w;
        expect_triangles(write_all(w, "stl", t), t, true);
    }
    {
        obj_output w(positions_only(false));
        const decoded_mesh m = write_all(w, "obj", t);
        expect_triangles(m, t, false);
        expect_shortest_texts(m);
    }
    {
        ply_output w(positions_only(false));
        expect_triangles(write_all(w, "ply", t), t, true);
    }
}

TEST_F(mesh_writer, no_triangle_gives_an_empty_mesh) {
    stl_output stl;
    obj_output obj(positions_only(false));
    ply_output ply(positions_only(true));
    for (const decoded_mesh& m :
         {write_all(stl, "stl", {}), write_all(obj, "obj", {}), write_all(ply, "ply", {})}) {
        EXPECT_EQ(m.error, "");
        EXPECT_TRUE(m.triangles.empty());
        EXPECT_TRUE(m.vertices.empty());
    }
    EXPECT_EQ(fs::file_size(dir_ / "out.stl"), 84U);
}

// ---- welding ---------------------------------------------------------------------------

// The twelve triangles of the unit cube; with `negative`, every zero of the
// odd triangles is -0.
std::vector<corner_bits> cube(bool negative) {
    const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                              {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    std::vector<corner_bits> v;
    for (std::size_t t = 0; t < 12; ++t) {
        corner_bits c{};
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t j = 0; j < 3; ++j) {
                const bool set = (faces[t][k] >> j & 1) != 0;
                c[3 * k + j] = set ? one : (negative && t % 2 == 1 ? neg_zero : pos_zero);
            }
        v.push_back(c);
    }
    return v;
}

// What welding keeps: each vertex as first seen, zeros of either sign being
// the same coordinate.
std::vector<corner_bits> welded(std::vector<corner_bits> v) {
    auto key = [](const std::uint32_t* xyz) {
        std::array<std::uint32_t, 3> k{};
        for (std::size_t j = 0; j < 3; ++j) k[j] = xyz[j] == neg_zero ? pos_zero : xyz[j];
        return k;
    };
    std::vector<std::pair<std::array<std::uint32_t, 3>, std::array<std::uint32_t, 3>>> seen;
    for (corner_bits& c : v)
        for (std::size_t k = 0; k < 3; ++k) {
            std::uint32_t* xyz = c.data() + 3 * k;
            const auto found = std::find_if(seen.begin(), seen.end(),
                                            [&](const auto& s) { return s.first == key(xyz); });
            if (found == seen.end())
                seen.push_back({key(xyz), {xyz[0], xyz[1], xyz[2]}});
            else
                std::copy(found->second.begin(), found->second.end(), xyz);
        }
    return v;
}

TEST_F(mesh_writer, weld_shares_the_cube_corners) {
    for (bool negative : {false, true}) {
        SCOPED_TRACE(negative ? "with -0" : "+0 only");
        const std::vector<corner_bits> t = cube(negative);
        {
            obj_output w(positions_only(true));
            const decoded_mesh m = write_all(w, "obj", t);
            expect_triangles(m, welded(t), true);
            EXPECT_EQ(m.vertices.size(), 8U);
        }
        {
            ply_output w(positions_only(true));
            const decoded_mesh m = write_all(w, "ply", t);
            expect_triangles(m, welded(t), true);
            EXPECT_EQ(m.vertices.size(), 8U);
        }
    }
}

// A corner with a NaN is a vertex of its own every time; the other corners
// are shared as usual.
TEST_F(mesh_writer, weld_never_merges_nan_corners) {
    const corner_bits with_nan = {one, 0, 0, 0, one, 0, 0, payload_nan, 0};
    const corner_bits all_nan = {quiet_nan, quiet_nan, quiet_nan, quiet_nan, quiet_nan,
                                 quiet_nan, quiet_nan, quiet_nan, quiet_nan};
    const std::vector<corner_bits> t = {with_nan, with_nan, all_nan};
    {
        obj_output w(positions_only(true));
        const decoded_mesh m = write_all(w, "obj", t);
        expect_triangles(m, t, false);
        EXPECT_EQ(m.vertices.size(), 2U + 2U + 3U);
    }
    {
        ply_output w(positions_only(true));
        const decoded_mesh m = write_all(w, "ply", t);
        expect_triangles(m, t, true);
        EXPECT_EQ(m.vertices.size(), 2U + 2U + 3U);
    }
}

// Thousands of distinct and repeated corners: the table grows several
// times and every face still names the right coordinates.
TEST_F(mesh_writer, weld_over_a_growing_table) {
    std::vector<corner_bits> t;
    const std::uint32_t grid = 40;  // 40 x 40 points, two triangles per square
    auto point = [](std::uint32_t i, std::uint32_t j, std::size_t k, corner_bits& c) {
        c[3 * k] = std::bit_cast<std::uint32_t>(static_cast<float>(i));
        c[3 * k + 1] = std::bit_cast<std::uint32_t>(static_cast<float>(j));
        c[3 * k + 2] = tenth;
    };
    for (std::uint32_t i = 0; i + 1 < grid; ++i)
        for (std::uint32_t j = 0; j + 1 < grid; ++j) {
            corner_bits a{}, b{};
            point(i, j, 0, a), point(i + 1, j, 1, a), point(i + 1, j + 1, 2, a);
            point(i, j, 0, b), point(i + 1, j + 1, 1, b), point(i, j + 1, 2, b);
            t.push_back(a);
            t.push_back(b);
        }
    obj_output obj(positions_only(true));
    const decoded_mesh m = write_all(obj, "obj", t);
    expect_triangles(m, t, true);
    EXPECT_EQ(m.vertices.size(), grid * grid);
    ply_output ply(positions_only(true));
    const decoded_mesh p = write_all(ply, "ply", t);
    expect_triangles(p, t, true);
    EXPECT_EQ(p.vertices.size(), grid * grid);
}

// ---- the whole record: corner normals and texture coordinates ---------------------------

// A record's 24 values as bits, in the file's order: x1 ... z3, a1 ... c3,
// misc1 ... misc6.
using record_bits = std::array<std::uint32_t, 24>;

triangle_record record_of(const record_bits& b) {
    float v[24];
    for (std::size_t i = 0; i < 24; ++i) v[i] = value(b[i]);
    return std::bit_cast<triangle_record>(v);
}

record_bits with_attributes(const corner_bits& corners, const corner_bits& normals,
                            const corner_uv_bits& uvs) {
    record_bits r{};
    std::copy(corners.begin(), corners.end(), r.begin());
    std::copy(normals.begin(), normals.end(), r.begin() + 9);
    std::copy(uvs.begin(), uvs.end(), r.begin() + 18);
    return r;
}

constexpr std::uint32_t half = 0x3f000000, minus_one = 0xbf800000, big_uv = 0x49742400;  // 1e6
constexpr corner_bits unit_normals = {0, 0, one, 0, one, 0, one, 0, 0};
constexpr corner_uv_bits plain_uvs = {0, 0, one, 0, 0, one};

const record_bits attribute_table[] = {
    with_attributes({0, 0, 0, one, 0, 0, 0, one, 0}, unit_normals, plain_uvs),
    // normals with -0, subnormals, a zero normal, a long one
    with_attributes({one, 0, 0, 0, one, 0, 0, 0, one},
                    {neg_zero, neg_zero, minus_one, min_subnormal, max_subnormal, one, 0, 0, 0},
                    {neg_zero, half, minus_one, big_uv, tenth, neg_min_subnormal}),
    with_attributes(
        {two, 0, 0, 0, two, 0, 0, 0, two},
        {largest, neg_largest, 0, nine_digits_a, nine_digits_b, nine_digits_c, 0, 0, neg_zero},
        {two_127, neg_largest, nine_digits_c, 0, one, one}),
    // values that are no number, in the normals and the texture coordinates
    with_attributes({three, 0, 0, 0, three, 0, 0, 0, three},
                    {pos_inf, neg_inf, 0, quiet_nan, payload_nan, neg_nan, signalling_nan, 0, 0},
                    {pos_inf, neg_inf, quiet_nan, 0, payload_nan, neg_nan}),
};

struct layout_case {
    const char* name;
    bool normals;
    bool uv;
};
const layout_case layouts[] = {
    {"normals_and_uvs", true, true},
    {"normals_only", true, false},
    {"uvs_only", false, true},
    {"positions_only", false, false},
};

class mesh_record : public mesh_writer, public ::testing::WithParamInterface<layout_case> {
protected:
    template <class W>
    decoded_mesh write_records(W& w, std::string_view format, const std::vector<record_bits>& r) {
        const std::string path = (dir_ / ("out." + std::string(format))).string();
        EXPECT_EQ(w.create(path.c_str(), platform::no_handle), output_file::opened::ok);
        for (const record_bits& b : r) w.write(record_of(b));
        EXPECT_TRUE(w.finish()) << w.error_text();
        return decode_mesh(format, slurp(path));
    }
};

// Each triangle of the file holds the record's corners, normals and texture
// coordinates, as far as written: `key` maps a record's value to the one the
// file must give back (the first seen of a welded group).
void expect_records(const decoded_mesh& m, const std::vector<record_bits>& want,
                    const layout_case& l, bool payload_kept) {
    ASSERT_EQ(m.error, "");
    ASSERT_EQ(m.triangles.size(), want.size());
    ASSERT_EQ(m.corner_normals.size(), l.normals ? want.size() : 0U);
    ASSERT_EQ(m.corner_uvs.size(), l.uv ? want.size() : 0U);
    for (std::size_t t = 0; t < want.size(); ++t) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> got_want;
        for (std::size_t i = 0; i < 9; ++i) got_want.emplace_back(m.triangles[t][i], want[t][i]);
        for (std::size_t i = 0; i < 9 && l.normals; ++i)
            got_want.emplace_back(m.corner_normals[t][i], want[t][9 + i]);
        for (std::size_t i = 0; i < 6 && l.uv; ++i)
            got_want.emplace_back(m.corner_uvs[t][i], want[t][18 + i]);
        for (std::size_t i = 0; i < got_want.size(); ++i)
            EXPECT_TRUE(same_value(got_want[i].first, got_want[i].second, payload_kept))
                << "triangle " << t << " value " << i << ": " << std::hex << got_want[i].first
                << ", expected " << got_want[i].second;
    }
}

TEST_P(mesh_record, every_written_value_reads_back) {
    const layout_case& l = GetParam();
    const std::vector<record_bits> r(std::begin(attribute_table), std::end(attribute_table));
    {
        obj_output w(mesh_options{false, l.normals, l.uv});
        const decoded_mesh m = write_records(w, "obj", r);
        expect_records(m, r, l, false);
        expect_shortest_texts(m);
        EXPECT_EQ(m.smooth, l.normals);
        EXPECT_EQ(m.normal_list.size(), l.normals ? 3 * r.size() : 0U);
        EXPECT_EQ(m.uv_list.size(), l.uv ? 3 * r.size() : 0U);
    }
    {
        ply_output w(mesh_options{false, l.normals, l.uv});
        expect_records(write_records(w, "ply", r), r, l, true);
    }
}

// An empty mesh still declares what its vertices would hold.
TEST_P(mesh_record, an_empty_mesh_has_the_same_layout) {
    const layout_case& l = GetParam();
    obj_output obj(mesh_options{false, l.normals, l.uv});
    EXPECT_EQ(write_records(obj, "obj", {}).smooth, l.normals);
    ply_output ply(mesh_options{false, l.normals, l.uv});
    write_records(ply, "ply", {});
    const std::string header = slurp(dir_ / "out.ply");
    EXPECT_EQ(header.find("property float nx\nproperty float ny\nproperty float nz\n") !=
                  std::string::npos,
              l.normals);
    EXPECT_EQ(header.find("property float s\nproperty float t\n") != std::string::npos, l.uv);
}

INSTANTIATE_TEST_SUITE_P(layouts, mesh_record, ::testing::ValuesIn(layouts),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(mesh_writer, obj_layout_of_one_whole_record) {
    obj_output w(mesh_options{});
    const std::string path = (dir_ / "out.obj").string();
    ASSERT_EQ(w.create(path.c_str(), platform::no_handle), output_file::opened::ok);
    w.write(record_of(attribute_table[1]));
    ASSERT_TRUE(w.finish());
    EXPECT_EQ(slurp(path),
              "# written by quorvel 1.0\ns 1\n"
              "v 1 0 0\nv 0 1 0\nv 0 0 1\n"
              "vt -0 0.5\nvt -1 1e+06\nvt 0.1 -1e-45\n"
              "vn -0 -0 -1\nvn 1e-45 1.1754942e-38 1\nvn 0 0 0\n"
              "f 1/1/1 2/2/2 3/3/3\n");
}

// Every -0 in a list of bit arrays made +0.
template <class Arrays>
void drop_zero_signs(Arrays& list) {
    for (auto& a : list)
        for (std::uint32_t& v : a)
            if (v == neg_zero) v = pos_zero;
}

// Welding by the test's own rule: each value list (a key per corner) is
// numbered in first-seen order, -0 equal to +0, a key with a NaN never
// merged. Returns how many distinct keys there are.
std::size_t distinct_keys(const std::vector<std::vector<std::uint32_t>>& keys) {
    std::vector<std::vector<std::uint32_t>> seen;
    for (std::vector<std::uint32_t> k : keys) {
        bool nan = false;
        for (std::uint32_t& b : k) {
            nan = nan || nan_bits(b);
            if (b == neg_zero) b = pos_zero;
        }
        if (nan || std::find(seen.begin(), seen.end(), k) == seen.end()) seen.push_back(k);
    }
    return seen.size();
}

// The keys of every corner: `parts` lists, as (first value, count), which
// of the record's values make up a corner's key for corner 0; corners 1 and
// 2 follow at the same stride as their kind.
using key_parts = std::vector<std::pair<std::size_t, std::size_t>>;

std::vector<std::vector<std::uint32_t>> corner_keys(const std::vector<record_bits>& r,
                                                    const key_parts& parts) {
    std::vector<std::vector<std::uint32_t>> keys;
    for (const record_bits& b : r)
        for (std::size_t k = 0; k < 3; ++k) {
            std::vector<std::uint32_t> key;
            for (const auto& [first, n] : parts)
                for (std::size_t j = 0; j < n; ++j) key.push_back(b[first + n * k + j]);
            keys.push_back(key);
        }
    return keys;
}

// Corners that share a position but not a normal or texture coordinate, and
// the reverse: OBJ merges each list on its own, PLY whole rows of what it
// writes.
TEST_P(mesh_record, weld_merges_by_the_written_values) {
    const layout_case& l = GetParam();
    const corner_bits square_a = {0, 0, 0, one, 0, 0, one, one, 0};
    const corner_bits square_b = {0, 0, 0, one, one, 0, 0, one, 0};
    const corner_bits square_c = {two, 0, 0, three, 0, 0, three, one, 0};  // normals as square_a
    const corner_bits flat = {0, 0, one, 0, 0, one, 0, 0, one};
    const corner_bits bent = {0, 0, one, 0, neg_zero, one, half, 0, half};
    const std::vector<record_bits> r = {
        with_attributes(square_a, flat, plain_uvs),
        with_attributes(square_b, bent, {0, 0, one, one, 0, one}),
        with_attributes(square_c, flat, plain_uvs),
        with_attributes(square_a, flat, {0, 0, one, 0, neg_zero, one}),
        with_attributes(square_a, unit_normals, {quiet_nan, 0, one, 0, 0, one}),
    };
    const mesh_options options{true, l.normals, l.uv};
    {
        obj_output w(options);
        const decoded_mesh m = write_records(w, "obj", r);
        // Every value is exact or a zero of the other sign: compare with the
        // signs of zero dropped where the writer may have merged them.
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(m.vertices.size(), distinct_keys(corner_keys(r, {{0, 3}})));
        EXPECT_EQ(m.normal_list.size(), l.normals ? distinct_keys(corner_keys(r, {{9, 3}})) : 0U);
        EXPECT_EQ(m.uv_list.size(), l.uv ? distinct_keys(corner_keys(r, {{18, 2}})) : 0U);
        std::vector<record_bits> unsigned_zeros = r;
        drop_zero_signs(unsigned_zeros);
        decoded_mesh plain = m;
        drop_zero_signs(plain.triangles);
        drop_zero_signs(plain.corner_normals);
        drop_zero_signs(plain.corner_uvs);
        expect_records(plain, unsigned_zeros, l, false);
    }
    {
        ply_output w(options);
        const decoded_mesh m = write_records(w, "ply", r);
        ASSERT_EQ(m.error, "");
        key_parts row = {{0, 3}};
        if (l.normals) row.emplace_back(9, 3);
        if (l.uv) row.emplace_back(18, 2);
        EXPECT_EQ(m.vertices.size(), distinct_keys(corner_keys(r, row)));
        EXPECT_EQ(m.triangles.size(), r.size());
    }
}

// ---- the formats' own limits, lowered ---------------------------------------------------

TEST_F(mesh_writer, stl_refuses_the_triangle_past_its_count) {
    const std::vector<corner_bits> t = many_triangles(5);
    stl_output w(3);
    const decoded_mesh m =
        write_until_refused(w, "stl", t, 3, "binary STL holds at most 4294967295 triangles");
    expect_triangles(m, {t.begin(), t.begin() + 3}, true);
}

TEST_F(mesh_writer, ply_refuses_the_triangle_past_its_vertex_count) {
    const std::vector<corner_bits> t = many_triangles(5);
    ply_output w(positions_only(false), 7);
    const decoded_mesh m =
        write_until_refused(w, "ply", t, 2, "PLY output holds at most 2147483647 vertices");
    expect_triangles(m, {t.begin(), t.begin() + 2}, true);
    EXPECT_EQ(m.vertices.size(), 6U);
}

// The cube's first two triangles use its corners 0, 1, 3 and 2; the third
// brings 4, 6 and 7: with room for five vertices it is refused.
TEST_F(mesh_writer, welded_ply_refuses_the_vertex_past_its_count) {
    const std::vector<corner_bits> t = cube(false);
    ply_output w(positions_only(true), 5);
    const decoded_mesh m =
        write_until_refused(w, "ply", t, 2, "more distinct vertices than the format can number");
    expect_triangles(m, {t.begin(), t.begin() + 2}, true);
    EXPECT_EQ(m.vertices.size(), 4U);
}

}  // namespace
