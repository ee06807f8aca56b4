// The --stats figures of small meshes built by hand, whose figures are
// known exactly: a cube (outward, inward, one face turned, far from the
// origin), an open grid, a fin of three faces on one edge, two faces
// meeting at a corner only, degenerate and non-finite triangles, zeros of
// both signs.
#include "mesh_stats.h"

#include <gtest/gtest.h>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using triangle = std::array<float, 9>;
using mesh = std::vector<triangle>;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// The unit cube moved by (d, d, d), its faces turned out (corners counter-
// clockwise seen from outside).
mesh cube(float d = 0) {
    const float p[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0},
                           {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    mesh m;
    for (const auto& f : faces) {
        triangle t{};
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 3; ++k) t[3 * i + k] = p[f[i]][k] + d;
        m.push_back(t);
    }
    return m;
}

triangle turned(triangle t) {
    for (int k = 0; k < 3; ++k) std::swap(t[3 + k], t[6 + k]);
    return t;
}

mesh inward_cube() {
    mesh m = cube();
    for (triangle& t : m) t = turned(t);
    return m;
}

mesh cube_one_face_turned() {
    mesh m = cube();
    m[3] = turned(m[3]);
    return m;
}

// n by n unit squares in the plane z = 0, two triangles each.
mesh grid(int n) {
    mesh m;
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            const auto x = static_cast<float>(i);
            const auto y = static_cast<float>(j);
            m.push_back({x, y, 0, x + 1, y, 0, x + 1, y + 1, 0});
            m.push_back({x, y, 0, x + 1, y + 1, 0, x, y + 1, 0});
        }
    return m;
}

// Three faces on the edge (0,0,0)-(0,0,1), like the pages of a book.
mesh fin() {
    return {{0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 0, 0, 0, 0, 1, 0, 1, 0}, {0, 0, 0, 0, 0, 1, -1, 0, 0}};
}

struct figures_case {
    const char* name;
    mesh triangles;
    mesh_figures want;
};

mesh_figures figures(std::uint64_t triangles, std::uint64_t positions, edge_table::counts edges,
                     bool closed, double area, double volume, std::array<float, 3> min,
                     std::array<float, 3> max) {
    mesh_figures f;
    f.triangles = triangles;
    f.has_box = true;
    for (int k = 0; k < 3; ++k) {
        f.min[k] = min[k];
        f.max[k] = max[k];
    }
    f.positions = positions;
    f.edges = edges;
    f.closed = closed;
    f.area = area;
    f.volume = volume;
    return f;
}

mesh_figures gather(const mesh& m) {
    mesh_stats stats;
    for (const triangle& t : m) stats.add(t.data());
    return stats.figures();
}

void expect_figures(const mesh_figures& got, const mesh_figures& want) {
    EXPECT_EQ(got.triangles, want.triangles);
    EXPECT_EQ(got.non_finite, want.non_finite);
    EXPECT_EQ(got.degenerate, want.degenerate);
    EXPECT_EQ(got.has_box, want.has_box);
    for (int k = 0; k < 3 && want.has_box; ++k) {
        EXPECT_EQ(got.min[k], want.min[k]) << "axis " << k;
        EXPECT_EQ(got.max[k], want.max[k]) << "axis " << k;
    }
    EXPECT_EQ(got.unknown, nullptr);
    EXPECT_EQ(got.positions, want.positions);
    EXPECT_EQ(got.edges.edges, want.edges.edges);
    EXPECT_EQ(got.edges.open, want.edges.open);
    EXPECT_EQ(got.edges.non_manifold, want.edges.non_manifold);
    EXPECT_EQ(got.edges.wound_alike, want.edges.wound_alike);
    EXPECT_EQ(got.edges.parts, want.edges.parts);
    EXPECT_EQ(got.closed, want.closed);
    EXPECT_NEAR(got.area, want.area, 1e-14 * want.area);
    if (want.closed && want.edges.wound_alike == 0) {
        EXPECT_NEAR(got.volume, want.volume, 1e-14 * want.volume);
    }
}

// The value after "label: " on its line of the report, or "" when none.
std::string value_of(const std::string& report, const std::string& label) {
    const std::string key = label + ": ";
    for (std::size_t from = 0; from < report.size();) {
        const std::size_t end = report.find('\n', from);
        if (report.compare(from, key.size(), key) == 0)
            return report.substr(from + key.size(), end - from - key.size());
        from = end + 1;
    }
    return "";
}

class MeshFigures : public ::testing::TestWithParam<figures_case> {};

TEST_P(MeshFigures, AreThoseWorkedOutByHand) {
    expect_figures(gather(GetParam().triangles), GetParam().want);
}

mesh with(mesh a, const mesh& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const figures_case cases[] = {
    {"closed_cube", cube(), figures(12, 8, {18, 0, 0, 0, 1}, true, 6, 1, {0, 0, 0}, {1, 1, 1})},
    // Turned inside out the cube still encloses the same volume.
    {"inward_cube", inward_cube(),
     figures(12, 8, {18, 0, 0, 0, 1}, true, 6, 1, {0, 0, 0}, {1, 1, 1})},
    // One face turned: its three edges have both faces running one way.
    {"one_face_turned", cube_one_face_turned(),
     figures(12, 8, {18, 0, 0, 3, 1}, true, 6, 0, {0, 0, 0}, {1, 1, 1})},
    // Far from the origin the volume keeps its digits.
    {"far_cube", cube(1048576),
     figures(12, 8, {18, 0, 0, 0, 1}, true, 6, 1, {1048576, 1048576, 1048576},
             {1048577, 1048577, 1048577})},
    // 3 by 3 squares: 16 positions, 33 edges of which the 12 on the rim open.
    {"open_grid", grid(3), figures(18, 16, {33, 12, 0, 0, 1}, false, 9, 0, {0, 0, 0}, {3, 3, 0})},
    {"fin", fin(), figures(3, 5, {7, 6, 1, 0, 1}, false, 1.5, 0, {-1, 0, 0}, {1, 1, 1})},
    // Two cubes: two parts, still closed.
    {"two_cubes", with(cube(), cube(4)),
     figures(24, 16, {36, 0, 0, 0, 2}, true, 12, 2, {0, 0, 0}, {5, 5, 5})},
    // Two triangles with one corner in common share no edge: two parts.
    {"corner_only",
     {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 0, -1, 0, 0, 0, -1, 0}},
     figures(2, 5, {6, 6, 0, 0, 2}, false, 1, 0, {-1, -1, 0}, {1, 1, 0})},
    // -0 and +0 are one position: the two triangles share an edge.
    {"signed_zeros",
     {{0, 0, 0, 1, 0, 0, 0, 1, 0}, {-0.0F, 1, 0, 1, 0, -0.0F, 1, 1, 0}},
     figures(2, 4, {5, 4, 0, 0, 1}, false, 1, 0, {0, 0, 0}, {1, 1, 0})},
};

INSTANTIATE_TEST_SUITE_P(Meshes, MeshFigures, ::testing::ValuesIn(cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// A triangle with a corner's value not finite counts in nothing but the
// triangles and the non-finite ones; the cube around it stays closed.
TEST(MeshStats, NonFiniteTriangleCountsNowhereElse) {
    mesh m = cube();
    m.push_back({0, 0, 0, 9, 9, 9, inf, 0, 0});
    m.push_back({nan, 0, 0, 1, 0, 0, 0, 1, 0});
    m.push_back({0, 0, 0, 1, 0, 0, 0, -inf, 0});
    mesh_figures want = figures(15, 8, {18, 0, 0, 0, 1}, true, 6, 1, {0, 0, 0}, {1, 1, 1});
    want.non_finite = 3;
    expect_figures(gather(m), want);
}

// Zero area: corners in a line make a face with three edges, which closes
// the gap between the faces along its sides; two corners at one position
// make no face and no edge.
TEST(MeshStats, DegenerateTriangles) {
    // The square (0,0)-(2,1) split as a fan from (0,0) with a point (1,0)
    // on its lower side: the sliver (0,0) (1,0) (2,0) runs along that side.
    const mesh open_square = {
        {0, 0, 0, 2, 0, 0, 2, 1, 0},  // uses the long edge (0,0)-(2,0)
        {0, 0, 0, 2, 1, 0, 0, 1, 0},
        {0, 0, 0, 1, 0, 0, 2, 0, 0},  // the sliver below it, running the other way
        {1, 0, 0, 1, 0, 0, 5, 5, 0},  // two corners at one position
        {3, 3, 0, 3, 3, 0, 3, 3, 0},  // all three
    };
    mesh_figures want = figures(5, 7, {7, 5, 0, 0, 1}, false, 2, 0, {0, 0, 0}, {5, 5, 0});
    want.degenerate = 3;
    expect_figures(gather(open_square), want);
}

TEST(MeshStats, NothingRead) {
    const mesh_figures f = gather({});
    EXPECT_EQ(f.triangles, 0U);
    EXPECT_FALSE(f.has_box);
    EXPECT_EQ(f.edges.edges, 0U);
    EXPECT_FALSE(f.closed);
    EXPECT_EQ(value_of(stats_report(f), "min x"), "none");
    EXPECT_EQ(value_of(stats_report(f), "volume"), "none (not closed)");
}

TEST(StatsReport, OneFigureALine) {
    const std::string r = stats_report(gather(cube()));
    const char* lines[][2] = {
        {"triangles", "12"},
        {"non-finite triangles", "0"},
        {"degenerate triangles", "0"},
        {"min x", "0"},
        {"max x", "1"},
        {"min y", "0"},
        {"max y", "1"},
        {"min z", "0"},
        {"max z", "1"},
        {"distinct positions", "8"},
        {"edges", "18"},
        {"open edges", "0"},
        {"non-manifold edges", "0"},
        {"edges wound alike", "0"},
        {"connected parts", "1"},
        {"closed", "yes"},
        {"surface area", "6"},
        {"volume", "1"},
    };
    std::string want;
    for (const auto& l : lines) want.append(l[0]).append(": ").append(l[1]).append("\n");
    EXPECT_EQ(r, want);
}

// Area and volume are the doubles worked out, to the last digit: the text
// reads back to the same double.
TEST(StatsReport, AreaAndVolumeKeepEveryDigit) {
    mesh m = cube();
    for (triangle& t : m)
        for (float& v : t) v *= 0.1F;
    const mesh_figures f = gather(m);
    const std::string r = stats_report(f);
    for (const auto& [label, value] : {std::pair{"surface area", f.area}, {"volume", f.volume}}) {
        const std::string text = value_of(r, label);
        double back = 0;
        ASSERT_EQ(std::from_chars(text.data(), text.data() + text.size(), back).ec, std::errc())
            << label << ": " << text;
        EXPECT_EQ(back, value) << label;
        const double side = double{0.1F};
        const double want = std::string(label) == "volume" ? side * side * side : 6 * side * side;
        EXPECT_NEAR(back, want, 1e-15 * want) << label;
    }
}

TEST(StatsReport, VolumeOnlyWhenClosedAndWoundAlike) {
    EXPECT_EQ(value_of(stats_report(gather(grid(2))), "volume"), "none (not closed)");
    EXPECT_EQ(value_of(stats_report(gather(cube_one_face_turned())), "volume"),
              "none (faces wound against their neighbours)");
    EXPECT_EQ(value_of(stats_report(gather(inward_cube())), "volume"), "1");
}

// Two fans of n faces over one ring of positions, closed: the top apex is
// met first, the bottom apex only after the whole ring, so that all its n
// edges are in its own list, most of them past the list's end.
TEST(MeshStats, ApexMetAfterItsRing) {
    const int n = 5000;
    std::vector<std::array<float, 2>> ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        ring.push_back({static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a))});
    }
    mesh m;
    for (int i = 0; i < n; ++i) {
        const auto& p = ring[static_cast<std::size_t>(i)];
        const auto& q = ring[static_cast<std::size_t>((i + 1) % n)];
        m.push_back({0, 0, 1, p[0], p[1], 0, q[0], q[1], 0});
    }
    for (int i = 0; i < n; ++i) {
        const auto& p = ring[static_cast<std::size_t>(i)];
        const auto& q = ring[static_cast<std::size_t>((i + 1) % n)];
        m.push_back({q[0], q[1], 0, p[0], p[1], 0, 0, 0, -2});
    }
    const mesh_figures f = gather(m);
    EXPECT_EQ(f.positions, static_cast<std::uint64_t>(n) + 2);
    EXPECT_EQ(f.edges.edges, 3U * n);
    EXPECT_EQ(f.edges.open, 0U);
    EXPECT_EQ(f.edges.non_manifold, 0U);
    EXPECT_EQ(f.edges.wound_alike, 0U);
    EXPECT_EQ(f.edges.parts, 1U);
    EXPECT_TRUE(f.closed);
    // Two cones on the ring's polygon, of heights 1 and 2.
    long double twice_area = 0;
    for (int i = 0; i < n; ++i) {
        const auto& p = ring[static_cast<std::size_t>(i)];
        const auto& q = ring[static_cast<std::size_t>((i + 1) % n)];
        twice_area += static_cast<long double>(p[0]) * q[1] - static_cast<long double>(q[0]) * p[1];
    }
    const auto volume = static_cast<double>(twice_area / 2 * 3 / 3);
    EXPECT_NEAR(f.volume, volume, 1e-12 * volume);
}

// Enough positions and edges that both tables double many times: a grid
// of 300 by 300 squares.
TEST(MeshStats, LargeGrid) {
    const int n = 300;
    const mesh_figures f = gather(grid(n));
    const auto p = static_cast<std::uint64_t>(n + 1) * (n + 1);
    EXPECT_EQ(f.positions, p);
    EXPECT_EQ(f.edges.edges, 2U * n * (n + 1) + std::uint64_t{n} * n);
    EXPECT_EQ(f.edges.open, 4U * n);
    EXPECT_EQ(f.edges.parts, 1U);
    EXPECT_EQ(f.area, double{n} * n);
}

}  // namespace
}  // namespace quorvel
