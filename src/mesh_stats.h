// The figures of --stats: what a run's triangles make as a mesh, gathered
// one triangle at a time and reported after the run.
//
// Every triangle counts in `triangles`. One with an infinite or NaN
// position value counts as non-finite and in nothing else. Of the others:
//
// - the bounding box holds their corners;
// - the area of each is half the length of (c2 - c1) x (c3 - c1), every
//   step in double precision; the surface area is their sum, and a
//   triangle whose area is zero is degenerate (two corners at one place,
//   or three in a line);
// - corners are welded by position: equal values are one position, +0 and
//   -0 alike. A triangle whose three corners are three positions is a
//   face; one with two corners at one position has no edges and is no
//   face (its positions still count). A face has three edges, each an
//   unordered pair of positions, also when the face has no area: a
//   sliver with its corners in a line closes the gap between the faces
//   along its sides.
//
// Of the edges: open (one face), non-manifold (three faces or more), and
// wound alike: two faces that both run along it from the same position to
// the other, so one of them is turned against the other. Faces joined
// through edges (any number of faces on each) are one connected part. The
// mesh is closed when it has a face and every edge has exactly two. The
// volume is defined for a closed mesh with no edge wound alike: the sum
// over its faces of the signed volume of the tetrahedron each makes with
// the first corner of the first finite triangle, in double precision, as
// a positive figure whichever way the faces turn.
//
// Memory: per distinct position its 12 bytes, the slots of the weld's
// table (20 to 36 bytes with them, vertex_weld.h) and the start of its
// list of edges, 24 to 40 bytes in all; per edge its earlier position, the
// next edge in the list, its link to the part it is in and its face
// count, 13 bytes. Blocks of 64 Ki positions or edges; about 150 KiB
// fixed (the positions met last, the first slots of the tables). Nothing
// per triangle.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "triangle_record.h"
#include "vertex_weld.h"

namespace quorvel {

// The edges of the faces: each edge's face count and winding, and the
// parts that the faces through the edges make (union-find over edges).
//
// Each edge is kept in the list of its later position (the one with the
// higher number), which holds few edges and was made recently: a face's
// edges are found near the ones before it in memory, without a table. A
// list holds at most list_limit edges; the edges of a position that has
// more (the tip of a fan that came after its rim) go into a hash table.
class edge_table {
public:
    edge_table();

    // Adds the face over positions p, q and r (three numbers apart), its
    // edges p-q, q-r and r-p. False when the edges find no more memory or
    // number; then nothing more is added.
    bool add_face(std::uint32_t p, std::uint32_t q, std::uint32_t r) noexcept;

    struct counts {
        std::uint64_t edges = 0;
        std::uint64_t open = 0;          // one face
        std::uint64_t non_manifold = 0;  // three faces or more
        std::uint64_t wound_alike = 0;   // two faces, running the same way along it
        std::uint64_t parts = 0;
    };
    counts count() const noexcept;

private:
    static constexpr std::uint32_t block_size = 1U << 16;  // edges or positions
    static constexpr int list_limit = 16;
    struct block {
        std::unique_ptr<std::uint32_t[]> other;   // the edge's earlier position
        std::unique_ptr<std::uint32_t[]> next;    // the next edge of the list + 1; 0 ends it
        std::unique_ptr<std::uint32_t[]> parent;  // union-find link
        std::unique_ptr<std::uint8_t[]> state;    // faces, first face's way, second's
    };
    struct spilled {
        std::uint64_t key;     // later position << 32 | earlier
        std::uint32_t number;  // edge number + 1; 0 is empty
    };

    bool heads_for(std::uint32_t position) noexcept;
    std::uint32_t find_or_add(std::uint32_t from, std::uint32_t to) noexcept;
    std::uint32_t find_or_add_spilled(std::uint32_t later, std::uint32_t earlier,
                                      bool reversed) noexcept;
    std::uint32_t another_face(std::uint32_t e, bool reversed) noexcept;
    std::uint32_t add(std::uint32_t other, std::uint32_t next, bool reversed) noexcept;
    bool grow_spilled() noexcept;
    std::uint32_t root(std::uint32_t e) noexcept;
    void join(std::uint32_t a, std::uint32_t b) noexcept;
    std::uint32_t& other(std::uint32_t e) const noexcept {
        return blocks_[e / block_size].other[e % block_size];
    }
    std::uint32_t& next(std::uint32_t e) const noexcept {
        return blocks_[e / block_size].next[e % block_size];
    }
    std::uint32_t& parent(std::uint32_t e) const noexcept {
        return blocks_[e / block_size].parent[e % block_size];
    }
    std::uint8_t& state(std::uint32_t e) const noexcept {
        return blocks_[e / block_size].state[e % block_size];
    }
    std::uint32_t& head(std::uint32_t position) const noexcept {
        return heads_[position / block_size][position % block_size];
    }

    std::vector<block> blocks_;
    std::uint32_t count_ = 0;
    // Per position, its first edge + 1; 0 for none.
    std::vector<std::unique_ptr<std::uint32_t[]>> heads_;
    // The edges past a full list, in an open-addressing table at most half
    // full.
    std::unique_ptr<spilled[]> spilled_;
    std::uint64_t spilled_mask_ = 0;
    std::uint64_t spilled_count_ = 0;
};

// The figures at the end of a run.
struct mesh_figures {
    std::uint64_t triangles = 0;
    std::uint64_t non_finite = 0;
    std::uint64_t degenerate = 0;
    bool has_box = false;  // a finite triangle was seen
    float min[3] = {};
    float max[3] = {};
    const char* unknown = nullptr;  // why the weld figures below are missing, or null
    std::uint64_t positions = 0;
    edge_table::counts edges;
    bool closed = false;
    double area = 0;
    double volume = 0;  // when closed and edges.wound_alike is 0
};

class mesh_stats {
public:
    mesh_stats();

    // One triangle's corners: x, y and z of corner 1, then of corners 2 and 3.
    void add(const float* corners) noexcept;
    void add(const triangle_record& rec) noexcept {
        const float corners[corner_value_count] = {rec.x1, rec.x2, rec.x3, rec.y1, rec.y2,
                                                   rec.y3, rec.z1, rec.z2, rec.z3};
        add(corners);
    }

    mesh_figures figures() const noexcept;

private:
    // A sum in double with its rounding errors kept apart (Neumaier).
    struct sum {
        double high = 0;
        double low = 0;
        void add(double v) noexcept;
        double value() const noexcept { return high + low; }
    };

    void add_face(const float* corners) noexcept;
    std::uint32_t position(const float* corner) noexcept;

    mesh_figures f_;
    vertex_weld weld_;
    // The positions met last, by their hash, as for the edges.
    struct recent {
        std::uint32_t bits[3];
        std::uint32_t number;  // position number + 1; 0 is empty
    };
    std::unique_ptr<recent[]> recent_;
    edge_table edges_;
    double origin_[3] = {};
    sum area_;
    sum volume_;
};

// The report: one figure a line, "label: value\n".
std::string stats_report(const mesh_figures& f);

}  // namespace quorvel
