// The glTF writer driven in-process: records given as bit patterns are
// written to a temporary .glb or .gltf, which the test reader
// (gltf_decode.h) reads back. Every expected value comes from the test's
// own tables, never from the writer.
#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "gltf_decode.h"
#include "gltf_json.h"
#include "gltf_output.h"

using namespace quorvel;

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t pos_zero = 0x00000000, neg_zero = 0x80000000;
constexpr std::uint32_t one = 0x3f800000, neg_one = 0xbf800000, two = 0x40000000,
                        three = 0x40400000, half = 0x3f000000, quarter = 0x3e800000,
                        three_quarters = 0x3f400000, tenth = 0x3dcccccd, nine_tenths = 0x3f666666;
constexpr std::uint32_t min_subnormal = 0x00000001, largest = 0x7f7fffff, neg_largest = 0xff7fffff;
constexpr std::uint32_t pos_inf = 0x7f800000, neg_inf = 0xff800000, quiet_nan = 0x7fc00000,
                        payload_nan = 0x7fc12345;
// 0.6 and 0.8: (0.6, 0.8, 0) is of unit length within single precision.
constexpr std::uint32_t six_tenths = 0x3f19999a, eight_tenths = 0x3f4ccccd;
// Lengths just inside and just outside 1 +- 0.00674.
constexpr std::uint32_t long_inside = 0x3f80db8c;    // 1.0067
constexpr std::uint32_t long_outside = 0x3f80dec0;   // 1.0068
constexpr std::uint32_t short_inside = 0x3f7e48e9;   // 0.9933
constexpr std::uint32_t short_outside = 0x3f7e4538;  // 0.9932

float value(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

using vec3 = std::array<std::uint32_t, 3>;
using vec2 = std::array<std::uint32_t, 2>;

// One record, corner by corner.
struct record_bits {
    std::array<vec3, 3> position;
    std::array<vec3, 3> normal;
    std::array<vec2, 3> uv;
};

triangle_record record_of(const record_bits& r) {
    triangle_record rec{};
    float* v = &rec.x1;
    for (std::size_t k = 0; k < 3; ++k) {
        for (std::size_t j = 0; j < 3; ++j) v[3 * k + j] = value(r.position[k][j]);
        for (std::size_t j = 0; j < 3; ++j) v[9 + 3 * k + j] = value(r.normal[k][j]);
        for (std::size_t j = 0; j < 2; ++j) v[18 + 2 * k + j] = value(r.uv[k][j]);
    }
    return rec;
}

constexpr vec3 up = {0, 0, one};
constexpr vec3 tilted = {six_tenths, eight_tenths, 0};
// A right triangle in the plane z = 0: its face normal is (0, 0, 1).
constexpr std::array<vec3, 3> flat = {vec3{0, 0, 0}, vec3{one, 0, 0}, vec3{0, one, 0}};
// A right triangle in the plane x = 0, turning from +y to +z: face normal
// (1, 0, 0).
constexpr std::array<vec3, 3> upright = {vec3{0, 0, 0}, vec3{0, one, 0}, vec3{0, 0, one}};
constexpr std::array<vec3, 3> collinear = {vec3{one, one, one}, vec3{two, two, two},
                                           vec3{three, three, three}};
constexpr std::array<vec2, 3> plain_uv = {vec2{0, 0}, vec2{one, 0}, vec2{0, one}};

// The table: what the file must hold for each record. `kept` false: left
// out (with texture coordinates written); `replaced` per corner: the
// normal becomes `face`.
struct table_row {
    const char* name;
    record_bits rec;
    bool kept;
    std::array<bool, 3> replaced;
    vec3 face;
};

const table_row table[] = {
    {"unit_normals_kept", {flat, {up, tilted, vec3{0, neg_one, 0}}, plain_uv}, true, {}, {}},
    {"negative_zero_and_extremes",
     {{vec3{neg_zero, neg_zero, neg_zero}, vec3{largest, min_subnormal, 0},
       vec3{neg_largest, 0, tenth}},
      {up, up, up},
      plain_uv},
     true,
     {},
     {}},
    {"position_infinite",
     {{vec3{pos_inf, 0, 0}, flat[1], flat[2]}, {up, up, up}, plain_uv},
     false,
     {},
     {}},
    {"position_nan",
     {{flat[0], flat[1], vec3{0, payload_nan, 0}}, {up, up, up}, plain_uv},
     false,
     {},
     {}},
    {"uv_nan", {flat, {up, up, up}, {vec2{0, 0}, vec2{quiet_nan, 0}, vec2{0, 0}}}, false, {}, {}},
    {"uv_infinite",
     {flat, {up, up, up}, {vec2{0, 0}, vec2{0, 0}, vec2{0, neg_inf}}},
     false,
     {},
     {}},
    {"normal_nan_zero_infinite",
     {upright, {vec3{quiet_nan, 0, 0}, vec3{0, 0, 0}, vec3{0, pos_inf, 0}}, plain_uv},
     true,
     {true, true, true},
     {one, 0, 0}},
    {"normal_length_bounds",
     {upright,
      {vec3{long_inside, 0, 0}, vec3{0, long_outside, 0}, vec3{0, 0, short_inside}},
      plain_uv},
     true,
     {false, true, false},
     {one, 0, 0}},
    {"normal_too_short",
     {flat, {vec3{short_outside, 0, 0}, up, up}, plain_uv},
     true,
     {true, false, false},
     {0, 0, one}},
    {"normal_too_long",
     {flat, {up, vec3{two, 0, 0}, up}, plain_uv},
     true,
     {false, true, false},
     {0, 0, one}},
    {"degenerate_gets_0_0_1",
     {collinear, {vec3{0, 0, 0}, vec3{half, half, half}, up}, plain_uv},
     true,
     {true, true, false},
     {0, 0, one}},
};

// Texture coordinates written as (u, 1 - v): v and the expected 1 - v.
struct flip {
    std::uint32_t v, want;
};
const flip flips[] = {{quarter, three_quarters}, {one, pos_zero}, {two, neg_one},
                      {tenth, nine_tenths},      {0, one},        {neg_zero, one}};

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class gltf_writer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name = (fs::temp_directory_path() / "quorvel-gltf-XXXXXX").string();
        ASSERT_NE(::mkdtemp(name.data()), nullptr) << std::strerror(errno);
        dir_ = name;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Writes the records to dir/name; every write must succeed. Returns
    // the file read back.
    decoded_gltf write_all(gltf_output& w, const std::string& name,
                           const std::vector<record_bits>& records) {
        const std::string path = (dir_ / name).string();
        EXPECT_EQ(w.create(path.c_str(), platform::no_handle), output_file::opened::ok);
        for (const record_bits& r : records) {
            w.write(record_of(r));
            EXPECT_FALSE(w.failed()) << w.error_text();
        }
        EXPECT_TRUE(w.finish()) << w.error_text();
        return decode_gltf_file(path, name.ends_with(".glb"));
    }

    fs::path dir_;
};

std::vector<record_bits> table_records() {
    std::vector<record_bits> v;
    for (const table_row& row : table) v.push_back(row.rec);
    return v;
}

constexpr mesh_options all_values{false, true, true};

// ---- values ----------------------------------------------------------------------

// Every kept triangle in order, positions bit-exact, each normal kept or
// replaced exactly as the table says, texture coordinates (u, 1 - v).
TEST_F(gltf_writer, table_of_special_values) {
    for (const auto kind : {gltf_output::container::glb, gltf_output::container::gltf}) {
        const bool glb = kind == gltf_output::container::glb;
        SCOPED_TRACE(glb ? "glb" : "gltf");
        gltf_output w(kind, all_values);
        const decoded_gltf m = write_all(w, glb ? "t.glb" : "t.gltf", table_records());
        ASSERT_EQ(m.error, "");
        ASSERT_TRUE(m.normals && m.uv && !m.indexed);
        std::size_t vertex = 0;
        std::uint64_t left_out = 0, replaced = 0;
        for (const table_row& row : table) {
            SCOPED_TRACE(row.name);
            if (!row.kept) {
                ++left_out;
                continue;
            }
            ASSERT_LT(vertex + 2, m.positions.size());
            for (std::size_t k = 0; k < 3; ++k, ++vertex) {
                EXPECT_EQ(m.positions[vertex], row.rec.position[k]) << "corner " << k;
                const vec3 want = row.replaced[k] ? row.face : row.rec.normal[k];
                replaced += row.replaced[k] ? 1 : 0;
                for (std::size_t j = 0; j < 3; ++j)
                    EXPECT_NEAR(value(m.normals_of[vertex][j]), value(want[j]), 1e-7)
                        << "corner " << k << " normal " << j;
                if (!row.replaced[k]) {
                    EXPECT_EQ(m.normals_of[vertex], want) << "corner " << k;
                }
                EXPECT_EQ(m.uvs[vertex][0], row.rec.uv[k][0]);
                EXPECT_EQ(value(m.uvs[vertex][1]), 1.0F - value(row.rec.uv[k][1]));
            }
        }
        EXPECT_EQ(vertex, m.positions.size());
        EXPECT_EQ(w.left_out(), left_out);
        EXPECT_EQ(w.normals_replaced(), replaced);
        EXPECT_EQ(w.records_in_file(), m.triangles.size());
    }
}

TEST_F(gltf_writer, texture_origin_turns_upside_down) {
    std::vector<record_bits> records;
    for (const flip& f : flips)
        records.push_back(
            {flat, {up, up, up}, {vec2{neg_zero, f.v}, vec2{tenth, f.v}, vec2{0, 0}}});
    gltf_output w(gltf_output::container::glb, all_values);
    const decoded_gltf m = write_all(w, "t.glb", records);
    ASSERT_EQ(m.error, "");
    for (std::size_t i = 0; i < std::size(flips); ++i) {
        EXPECT_EQ(m.uvs[3 * i], (vec2{neg_zero, flips[i].want})) << std::hex << flips[i].v;
        EXPECT_EQ(m.uvs[3 * i + 1], (vec2{tenth, flips[i].want})) << std::hex << flips[i].v;
    }
}

// Only written values count: without texture coordinates a NaN there
// leaves nothing out; without normals none is replaced.
TEST_F(gltf_writer, only_written_values_count) {
    const record_bits bad_uv_and_normal = {
        flat, {vec3{0, 0, 0}, up, up}, {vec2{quiet_nan, 0}, vec2{0, 0}, vec2{0, 0}}};
    struct option_case {
        mesh_options options;
        std::uint64_t triangles, left_out, replaced;
    };
    const option_case cases[] = {{{false, true, false}, 1, 0, 1},
                                 {{false, false, true}, 0, 1, 0},
                                 {{false, false, false}, 1, 0, 0},
                                 {{true, true, false}, 1, 0, 1}};
    for (const option_case& c : cases) {
        SCOPED_TRACE(testing::Message() << "normals " << c.options.normals << " uv " << c.options.uv
                                        << " weld " << c.options.weld);
        gltf_output w(gltf_output::container::glb, c.options);
        const decoded_gltf m = write_all(w, "t.glb", {bad_uv_and_normal});
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(m.triangles.size(), c.triangles);
        EXPECT_EQ(w.left_out(), c.left_out);
        EXPECT_EQ(w.normals_replaced(), c.replaced);
        if (c.triangles > 0) {
            EXPECT_EQ(m.normals, c.options.normals);
            EXPECT_EQ(m.uv, c.options.uv);
            EXPECT_EQ(m.indexed, c.options.weld);
        }
    }
}

// min and max are the shortest texts of the single values.
TEST_F(gltf_writer, min_and_max_in_shortest_text) {
    const record_bits r = {{vec3{tenth, neg_largest, min_subnormal}, vec3{neg_one, 0, largest},
                            vec3{0x447a0121, 0x4b000001, neg_zero}},
                           {up, up, up},
                           plain_uv};
    gltf_output w(gltf_output::container::glb, all_values);
    const decoded_gltf m = write_all(w, "t.glb", {r});
    ASSERT_EQ(m.error, "");
    const std::array<std::string, 3> min = {"-1", "-3.4028235e+38", "-0"};
    const std::array<std::string, 3> max = {"1000.01764", "8388609", "3.4028235e+38"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(m.max_text[i], max[i]);
        if (i == 2) {  // either zero will do
            EXPECT_TRUE(m.min_text[i] == "0" || m.min_text[i] == "-0") << m.min_text[i];
        } else {
            EXPECT_EQ(m.min_text[i], min[i]);
        }
    }
}

// Thousands of triangles over several output buffers, one in five with a
// value that is not finite: exactly the others are kept, and min and max
// are theirs (the reader checks them against the positions).
TEST_F(gltf_writer, thousands_of_triangles) {
    std::vector<record_bits> records;
    std::vector<bool> finite;
    std::uint32_t x = 0x12345678;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    for (std::size_t t = 0; t < 9000; ++t) {
        record_bits r{};
        for (auto& p : r.position)
            for (auto& b : p) b = bits(static_cast<float>(static_cast<std::int32_t>(next())) / 7);
        for (auto& n : r.normal) n = tilted;
        const bool bad = next() % 5 == 0;
        if (bad) r.position[next() % 3][next() % 3] = (next() & 1) != 0 ? quiet_nan : neg_inf;
        records.push_back(r);
        finite.push_back(!bad);
    }
    for (const bool weld : {false, true}) {
        gltf_output w(gltf_output::container::glb, {weld, true, false});
        const decoded_gltf m = write_all(w, "t.glb", records);
        ASSERT_EQ(m.error, "");
        std::size_t kept = 0;
        for (std::size_t t = 0; t < records.size(); ++t) {
            if (!finite[t]) continue;
            ASSERT_LT(kept, m.triangles.size());
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t j = 0; j < 3; ++j)
                    ASSERT_EQ(m.triangles[kept][3 * k + j], records[t].position[k][j])
                        << "triangle " << t;
            ++kept;
        }
        EXPECT_EQ(kept, m.triangles.size());
    }
}

// ---- welding ---------------------------------------------------------------------

// The twelve triangles of the unit cube, each corner with the normal (0,
// 0, 1) and texture coordinate (0, 0); `negative` writes the zeros of odd
// triangles as -0.
std::vector<record_bits> cube(bool negative) {
    const int faces[12][3] = {{0, 1, 3}, {0, 3, 2}, {4, 6, 7}, {4, 7, 5}, {0, 4, 5}, {0, 5, 1},
                              {2, 3, 7}, {2, 7, 6}, {0, 2, 6}, {0, 6, 4}, {1, 5, 7}, {1, 7, 3}};
    std::vector<record_bits> v;
    for (std::size_t t = 0; t < 12; ++t) {
        record_bits r{};
        for (std::size_t k = 0; k < 3; ++k) {
            for (std::size_t j = 0; j < 3; ++j)
                r.position[k][j] = (faces[t][k] >> j & 1) != 0
                                       ? one
                                       : (negative && t % 2 == 1 ? neg_zero : pos_zero);
            r.normal[k] = up;
            r.uv[k] = {0, one};
        }
        v.push_back(r);
    }
    return v;
}

TEST_F(gltf_writer, weld_shares_corners_whose_written_values_are_equal) {
    for (const bool negative : {false, true}) {
        SCOPED_TRACE(negative ? "with -0" : "+0 only");
        const std::vector<record_bits> t = cube(negative);
        gltf_output w(gltf_output::container::glb, {true, true, true});
        const decoded_gltf m = write_all(w, "t.glb", t);
        ASSERT_EQ(m.error, "");
        ASSERT_TRUE(m.indexed);
        EXPECT_EQ(m.positions.size(), 8U);
        ASSERT_EQ(m.triangles.size(), 12U);
        for (std::size_t i = 0; i < 12; ++i)
            for (std::size_t k = 0; k < 3; ++k)
                for (std::size_t j = 0; j < 3; ++j)
                    EXPECT_EQ(value(m.triangles[i][3 * k + j]), value(t[i].position[k][j]));
        // Numbered in first-seen order: the first triangle's corners are 0, 1, 2.
        EXPECT_EQ(m.corners[0], 0U);
        EXPECT_EQ(m.corners[1], 1U);
        EXPECT_EQ(m.corners[2], 2U);
    }
}

// Equal positions with another normal, texture coordinate, or a NaN normal
// replaced by the same face normal: only written values decide.
TEST_F(gltf_writer, weld_compares_every_written_value) {
    const record_bits a = {flat, {up, up, up}, plain_uv};
    record_bits other_uv = a;
    other_uv.uv[0] = {half, 0};
    record_bits other_normal = a;
    other_normal.normal[1] = tilted;
    record_bits nan_normal = a;
    nan_normal.normal[2] = {quiet_nan, 0, 0};  // becomes (0, 0, 1), as given in a
    struct weld_case {
        mesh_options options;
        std::size_t vertices;
    };
    const weld_case cases[] = {
        {{true, true, true}, 3 + 1 + 1},
        {{true, true, false}, 3 + 1},
        {{true, false, true}, 3 + 1},
        {{true, false, false}, 3},
    };
    for (const weld_case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "normals " << c.options.normals << " uv " << c.options.uv);
        gltf_output w(gltf_output::container::glb, c.options);
        const decoded_gltf m = write_all(w, "t.glb", {a, other_uv, other_normal, nan_normal});
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(m.positions.size(), c.vertices);
        EXPECT_EQ(m.triangles.size(), 4U);
    }
}

// ---- files -----------------------------------------------------------------------

TEST_F(gltf_writer, no_triangle_gives_an_empty_scene_and_no_buffer) {
    for (const bool weld : {false, true}) {
        gltf_output glb(gltf_output::container::glb, {weld, true, true});
        decoded_gltf m = write_all(glb, "e.glb", {});
        EXPECT_EQ(m.error, "");
        EXPECT_FALSE(m.has_buffer);
        // An existing buffer of that name goes too; only left-out records
        // make no triangle either.
        std::ofstream(dir_ / "e.bin") << "old";
        gltf_output gltf(gltf_output::container::gltf, {weld, true, true});
        const record_bits bad = {{vec3{quiet_nan, 0, 0}, flat[1], flat[2]}, {up, up, up}, plain_uv};
        m = write_all(gltf, "e.gltf", {bad});
        EXPECT_EQ(m.error, "");
        EXPECT_FALSE(m.has_buffer);
        EXPECT_FALSE(fs::exists(dir_ / "e.bin"));
    }
}

// The buffer's name: the output's with .bin for its extension, in the
// uri escaped.
TEST_F(gltf_writer, buffer_named_after_the_output) {
    struct name_case {
        const char* output;
        const char* buffer;
        const char* uri;
    };
    const name_case cases[] = {
        {"scene.gltf", "scene.bin", "scene.bin"},
        {"no extension", "no extension.bin", "no%20extension.bin"},
        {"a.b.GLTF", "a.b.bin", "a.b.bin"},
        {"50%+#x\xc3\xa9.gltf", "50%+#x\xc3\xa9.bin", "50%25%2B%23x%C3%A9.bin"}};
    const record_bits r = {flat, {up, up, up}, plain_uv};
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.output);
        gltf_output w(gltf_output::container::gltf, all_values);
        const decoded_gltf m = write_all(w, c.output, {r});
        ASSERT_EQ(m.error, "");
        EXPECT_EQ(m.uri, c.uri);
        EXPECT_TRUE(fs::exists(dir_ / c.buffer));
        EXPECT_EQ(m.triangles.size(), 1U);
    }
    EXPECT_EQ(gltf_buffer_path("dir.x/scene"), "dir.x/scene.bin");
    EXPECT_EQ(gltf_buffer_path("dir.x\\scene"), "dir.x\\scene.bin");
}

// A buffer file that is the input is refused before the output is created.
TEST_F(gltf_writer, buffer_that_is_the_input_is_refused_first) {
    const fs::path input = dir_ / "in.bin";
    std::ofstream(input) << "1 2 3";
    const platform::handle in = platform::open_input(input.string().c_str());
    ASSERT_NE(in, platform::no_handle);
    gltf_output w(gltf_output::container::gltf, all_values);
    EXPECT_EQ(w.create((dir_ / "in.gltf").string().c_str(), in), output_file::opened::same_file);
    platform::close(in);
    ASSERT_NE(w.failed_path(), nullptr);
    EXPECT_EQ(std::string(w.failed_path()), (dir_ / "in.bin").string());
    EXPECT_FALSE(fs::exists(dir_ / "in.gltf"));
    EXPECT_EQ(slurp(input), "1 2 3");
}

// ---- names -----------------------------------------------------------------------

struct name_case {
    std::string path;
    std::string name;  // as the reader decodes it
};

// The mesh and the node are named after the input file, without folder and
// extension; JSON escapes where needed, and U+FFFD for each maximal part of
// a name that is not UTF-8, so that the reader takes the document.
TEST_F(gltf_writer, mesh_and_node_named_after_the_input) {
    const std::string fffd = "\xef\xbf\xbd";
    const name_case cases[] = {
        {"scene.tri.gz", "scene"},
        {"scene.tri", "scene"},
        {"frames/SCENE.TRI.GZ", "SCENE"},
        {"/tmp/a.b/frame.0001.tri", "frame.0001"},
        {"scene.gz.tri", "scene.gz"},
        {"x.gz", "x"},
        {"noext", "noext"},
        {".hidden.tri", ".hidden"},
        {".tri", ".tri"},
        {"-", "quorvel"},
        {"./-", "-"},
        {"say \"hi\"\\there.tri", "say \"hi\"\\there"},
        {"tab\there\nnew\r\x01\x1f\x7f.tri", "tab\there\nnew\r\x01\x1f\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80.tri",
         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"bad\xff\xfe.tri", "bad" + fffd + fffd},
        {"cut\xe2\x82.tri", "cut" + fffd},  // one part, one U+FFFD
        {"surrogate\xed\xa0\x80.tri", "surrogate" + fffd + fffd + fffd},
        {"overlong\xc0\xaf.tri", "overlong" + fffd + fffd},
        {"past\xf4\x90\x80\x80.tri", "past" + fffd + fffd + fffd + fffd},
    };
    const std::vector<record_bits> single = {cube(false)[0]};
    for (const name_case& c : cases)
        for (const char* file : {"n.glb", "n.gltf"}) {
            const bool glb = std::string_view(file).ends_with(".glb");
            gltf_output w(glb ? gltf_output::container::glb : gltf_output::container::gltf,
                          all_values, c.path);
            const decoded_gltf m = write_all(w, file, single);
            ASSERT_EQ(m.error, "") << c.path << " to " << file;
            EXPECT_EQ(m.mesh_name, c.name) << c.path << " to " << file;
            EXPECT_EQ(m.node_name, c.name) << c.path << " to " << file;
            EXPECT_EQ(m.triangles.size(), 1U);
        }
}

// ---- the size limit, lowered -----------------------------------------------------

// A .glb file of room for two triangles (and their indices, with welding)
// refuses the third and keeps the two.
TEST_F(gltf_writer, glb_refuses_the_triangle_past_its_size) {
    const std::vector<record_bits> t = cube(false);
    for (const bool weld : {false, true}) {
        SCOPED_TRACE(weld ? "welded" : "separate");
        gltf_output probe(gltf_output::container::glb, {weld, false, false});
        write_all(probe, "probe.glb", {});
        const std::uint64_t empty = fs::file_size(dir_ / "probe.glb") + 8;  // with a BIN chunk
        // Separate: 3 vertices a triangle. Welded: the cube's first two
        // triangles use 4 vertices, the third brings 3 more.
        const std::uint64_t room_for_two = weld ? empty + 12 * 4 + 2 * 12 : empty + 2 * 3 * 12;
        const std::uint64_t third = weld ? 3 * 12 + 12 : 3 * 12;
        for (const std::uint64_t limit : {room_for_two, room_for_two + third - 1}) {
            gltf_output w(gltf_output::container::glb, {weld, false, false}, "-", limit);
            const std::string path = (dir_ / "t.glb").string();
            ASSERT_EQ(w.create(path.c_str(), platform::no_handle), output_file::opened::ok);
            std::size_t n = 0;
            for (; n < t.size() && !w.failed(); ++n) w.write(record_of(t[n]));
            EXPECT_EQ(n, 3U);
            EXPECT_STREQ(w.error_text(), "a GLB file holds at most 4294967295 bytes");
            EXPECT_FALSE(w.finish());
            EXPECT_EQ(w.records_in_file(), 2U);
            const decoded_gltf m = decode_gltf_file(path, true);
            ASSERT_EQ(m.error, "");
            EXPECT_EQ(m.triangles.size(), 2U);
            EXPECT_LE(fs::file_size(path), limit);
        }
    }
}

// The longest document fits the room kept for it.
TEST(gltf_document, longest_fits_its_room) {
    gltf_content c;
    c.indexed = true;
    c.vertices = 0xffffffffffffULL;
    c.triangles = 0xffffffffffffULL;
    for (std::size_t i = 0; i < 3; ++i) c.min[i] = c.max[i] = -1.17549435e-38F;
    const std::string uri(300, '%');
    c.uri = uri;
    // A file name of 255 control characters, each escaped in 6 bytes.
    const std::string name = json_escaped(std::string(255, '\x01'));
    ASSERT_EQ(name.size(), 6U * 255);
    c.name = name;
    std::string out(2 * gltf_json_room(uri.size(), name.size()), '\0');
    EXPECT_LE(put_gltf_json(out.data(), c), gltf_json_room(uri.size(), name.size()));
}

}  // namespace
