#include "mesh_stats.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <new>
#include <string_view>

namespace quorvel {

namespace {

constexpr std::uint64_t first_slots = 1U << 12;
// The positions met last: 4096, found by the top bits of their hash.
constexpr int recent_bits = 12;
constexpr std::uint32_t no_edge = 0xffffffffU;
// The most edges: one less than no_edge, so that every link to an edge,
// its number + 1, fits.
constexpr std::uint32_t edge_limit = no_edge - 1;

// An edge's state: its number of faces (3 for three or more), whether the
// first face runs from its higher position to its lower, and whether the
// second face runs the same way as the first.
constexpr std::uint8_t faces_mask = 3;
constexpr std::uint8_t first_reversed = 4;
constexpr std::uint8_t second_alike = 8;

std::uint64_t mix(std::uint64_t h) noexcept {
    h ^= h >> 31;
    h *= 0x94d049bb133111ebULL;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    return h ^ (h >> 32);
}

// A value as its bits, both zeros as +0.
std::uint32_t key_bits(float v) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return bits == 0x80000000U ? 0 : bits;
}

}  // namespace

edge_table::edge_table() : spilled_(new spilled[first_slots]{}), spilled_mask_(first_slots - 1) {}

bool edge_table::add_face(std::uint32_t p, std::uint32_t q, std::uint32_t r) noexcept {
    if (!heads_for(std::max({p, q, r}))) return false;
    const std::uint32_t a = find_or_add(p, q);
    const std::uint32_t b = find_or_add(q, r);
    const std::uint32_t c = find_or_add(r, p);
    if (a == no_edge || b == no_edge || c == no_edge) return false;
    join(a, b);
    join(a, c);
    return true;
}

// Makes room for the list heads up to `position`; false without memory.
bool edge_table::heads_for(std::uint32_t position) noexcept {
    while (heads_.size() <= position / block_size) {
        std::unique_ptr<std::uint32_t[]> heads(new (std::nothrow) std::uint32_t[block_size]{});
        if (!heads) return false;
        try {
            heads_.push_back(std::move(heads));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

// The edge from position `from` to `to`, with one more face running that
// way along it; no_edge when a new edge finds no room.
std::uint32_t edge_table::find_or_add(std::uint32_t from, std::uint32_t to) noexcept {
    const bool reversed = from > to;
    const std::uint32_t later = reversed ? from : to;
    const std::uint32_t earlier = reversed ? to : from;
    std::uint32_t& first = head(later);
    int length = 0;
    for (std::uint32_t e = first; e != 0; e = next(e - 1), ++length)
        if (other(e - 1) == earlier) return another_face(e - 1, reversed);
    if (length >= list_limit) return find_or_add_spilled(later, earlier, reversed);
    const std::uint32_t e = add(earlier, first, reversed);
    if (e != no_edge) first = e + 1;
    return e;
}

// The same for an edge of a position whose list is full.
std::uint32_t edge_table::find_or_add_spilled(std::uint32_t later, std::uint32_t earlier,
                                              bool reversed) noexcept {
    const std::uint64_t k = std::uint64_t{later} << 32 | earlier;
    // At most half full, so every probe ends at an empty slot.
    if (2 * (spilled_count_ + 1) > spilled_mask_ + 1 && !grow_spilled()) return no_edge;
    std::uint64_t i = mix(k) & spilled_mask_;
    for (; spilled_[i].number != 0; i = (i + 1) & spilled_mask_)
        if (spilled_[i].key == k) return another_face(spilled_[i].number - 1, reversed);
    const std::uint32_t e = add(earlier, 0, reversed);
    if (e == no_edge) return no_edge;
    spilled_[i] = {k, e + 1};
    ++spilled_count_;
    return e;
}

// Edge e has one more face, running along it the way `reversed` tells.
std::uint32_t edge_table::another_face(std::uint32_t e, bool reversed) noexcept {
    std::uint8_t& s = state(e);
    const auto faces = static_cast<std::uint8_t>(s & faces_mask);
    if (faces == 1 && reversed == ((s & first_reversed) != 0)) s |= second_alike;
    if (faces < 3) ++s;
    return e;
}

// Stores a new edge to the earlier position `earlier_position`, with its
// first face and a part of its own; no_edge past the limit or without
// memory.
std::uint32_t edge_table::add(std::uint32_t earlier_position, std::uint32_t next_edge,
                              bool reversed) noexcept {
    if (count_ == edge_limit) return no_edge;
    if (count_ % block_size == 0) {
        block b{std::unique_ptr<std::uint32_t[]>(new (std::nothrow) std::uint32_t[block_size]),
                std::unique_ptr<std::uint32_t[]>(new (std::nothrow) std::uint32_t[block_size]),
                std::unique_ptr<std::uint32_t[]>(new (std::nothrow) std::uint32_t[block_size]),
                std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[block_size])};
        if (!b.other || !b.next || !b.parent || !b.state) return no_edge;
        try {
            blocks_.push_back(std::move(b));
        } catch (const std::bad_alloc&) {
            return no_edge;
        }
    }
    const std::uint32_t e = count_++;
    other(e) = earlier_position;
    next(e) = next_edge;
    parent(e) = e;
    state(e) = static_cast<std::uint8_t>(1 | (reversed ? first_reversed : 0));
    return e;
}

// Doubles the table of spilled edges; false without memory.
bool edge_table::grow_spilled() noexcept {
    const std::uint64_t size = 2 * (spilled_mask_ + 1);
    std::unique_ptr<spilled[]> slots(new (std::nothrow) spilled[size]{});
    if (!slots) return false;
    for (std::uint64_t i = 0; i <= spilled_mask_; ++i) {
        if (spilled_[i].number == 0) continue;
        std::uint64_t j = mix(spilled_[i].key) & (size - 1);
        while (slots[j].number != 0) j = (j + 1) & (size - 1);
        slots[j] = spilled_[i];
    }
    spilled_ = std::move(slots);
    spilled_mask_ = size - 1;
    return true;
}

// The edge that stands for e's part; halves the path there on the way.
std::uint32_t edge_table::root(std::uint32_t e) noexcept {
    while (parent(e) != e) {
        parent(e) = parent(parent(e));
        e = parent(e);
    }
    return e;
}

// One part of the parts of edges a and b, named by the lower of their
// roots.
void edge_table::join(std::uint32_t a, std::uint32_t b) noexcept {
    const std::uint32_t ra = root(a);
    const std::uint32_t rb = root(b);
    if (ra < rb)
        parent(rb) = ra;
    else if (rb < ra)
        parent(ra) = rb;
}

edge_table::counts edge_table::count() const noexcept {
    counts c;
    c.edges = count_;
    for (std::uint32_t e = 0; e < count_; ++e) {
        const std::uint8_t s = state(e);
        const auto faces = static_cast<std::uint8_t>(s & faces_mask);
        c.open += faces == 1 ? 1 : 0;
        c.non_manifold += faces == 3 ? 1 : 0;
        c.wound_alike += faces == 2 && (s & second_alike) != 0 ? 1 : 0;
        c.parts += parent(e) == e ? 1 : 0;
    }
    return c;
}

void mesh_stats::sum::add(double v) noexcept {
    const double t = high + v;
    low += std::fabs(high) >= std::fabs(v) ? (high - t) + v : (v - t) + high;
    high = t;
}

void mesh_stats::add(const float* corners) noexcept {
    ++f_.triangles;
    for (std::size_t i = 0; i < corner_value_count; ++i) {
        if (!std::isfinite(corners[i])) {
            ++f_.non_finite;
            return;
        }
    }
    if (!f_.has_box) {
        f_.has_box = true;
        for (int k = 0; k < 3; ++k) {
            f_.min[k] = f_.max[k] = corners[k];
            origin_[k] = corners[k];
        }
    }
    for (int i = 0; i < 9; ++i) {
        const float v = corners[i];
        if (v < f_.min[i % 3]) f_.min[i % 3] = v;
        if (v > f_.max[i % 3]) f_.max[i % 3] = v;
    }
    double u[3];
    double w[3];
    for (int k = 0; k < 3; ++k) {
        u[k] = double{corners[3 + k]} - double{corners[k]};
        w[k] = double{corners[6 + k]} - double{corners[k]};
    }
    const double n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2],
                         u[0] * w[1] - u[1] * w[0]};
    // The products of differences of singles neither overflow nor vanish
    // in double: the area is zero only when the cross product is.
    if (n[0] == 0 && n[1] == 0 && n[2] == 0) ++f_.degenerate;
    area_.add(0.5 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]));
    if (f_.unknown == nullptr) add_face(corners);
}

mesh_stats::mesh_stats() : weld_(3), recent_(new recent[std::size_t{1} << recent_bits]{}) {}

// The number of a corner's position; vertex_weld::none without memory.
std::uint32_t mesh_stats::position(const float* corner) noexcept {
    const std::uint32_t bits[3] = {key_bits(corner[0]), key_bits(corner[1]), key_bits(corner[2])};
    const std::uint64_t h =
        mix((std::uint64_t{bits[0]} << 32 | bits[1]) * 0x9e3779b97f4a7c15ULL ^ bits[2]);
    recent& r = recent_[h >> (64 - recent_bits)];
    if (r.number != 0 && r.bits[0] == bits[0] && r.bits[1] == bits[1] && r.bits[2] == bits[2])
        return r.number - 1;
    bool added = false;
    const std::uint32_t n = weld_.find_or_add(corner, added);
    if (n != vertex_weld::none) r = {{bits[0], bits[1], bits[2]}, n + 1};
    return n;
}

// The corners welded into positions, and when they are three positions,
// a face: its edges and its share of the volume.
void mesh_stats::add_face(const float* corners) noexcept {
    std::uint32_t at[3];
    for (std::size_t i = 0; i < 3; ++i) {
        at[i] = position(corners + 3 * i);
        if (at[i] == vertex_weld::none) {
            f_.unknown = "not enough memory for the positions";
            return;
        }
    }
    if (at[0] == at[1] || at[1] == at[2] || at[2] == at[0]) return;
    if (!edges_.add_face(at[0], at[1], at[2])) {
        f_.unknown = "not enough memory for the edges";
        return;
    }
    double a[3];
    double b[3];
    double c[3];
    for (int k = 0; k < 3; ++k) {
        a[k] = double{corners[k]} - origin_[k];
        b[k] = double{corners[3 + k]} - origin_[k];
        c[k] = double{corners[6 + k]} - origin_[k];
    }
    volume_.add(a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                a[2] * (b[0] * c[1] - b[1] * c[0]));
}

mesh_figures mesh_stats::figures() const noexcept {
    mesh_figures f = f_;
    f.area = area_.value();
    if (f.unknown != nullptr) return f;
    f.positions = weld_.size();
    f.edges = edges_.count();
    f.closed = f.edges.edges > 0 && f.edges.open == 0 && f.edges.non_manifold == 0;
    f.volume = std::fabs(volume_.value()) / 6;
    return f;
}

namespace {

// Appends "label: value\n", the value written by put(char* first, char* last).
template <class Put>
void line(std::string& out, std::string_view label, Put put) {
    char text[64];
    char* end = put(text, text + sizeof text);
    out.append(label).append(": ").append(text, end).append("\n");
}

void count_line(std::string& out, std::string_view label, std::uint64_t n) {
    line(out, label, [n](char* p, char* e) { return std::to_chars(p, e, n).ptr; });
}

// A single or double value as the shortest text that reads back to it.
template <class Real>
void value_line(std::string& out, std::string_view label, Real v) {
    line(out, label, [v](char* p, char* e) { return std::to_chars(p, e, v).ptr; });
}

void text_line(std::string& out, std::string_view label, std::string_view text) {
    out.append(label).append(": ").append(text).append("\n");
}

}  // namespace

std::string stats_report(const mesh_figures& f) {
    std::string out;
    count_line(out, "triangles", f.triangles);
    count_line(out, "non-finite triangles", f.non_finite);
    count_line(out, "degenerate triangles", f.degenerate);
    constexpr std::string_view bounds[3][2] = {
        {"min x", "max x"}, {"min y", "max y"}, {"min z", "max z"}};
    for (int k = 0; k < 3; ++k) {
        if (f.has_box) {
            value_line(out, bounds[k][0], f.min[k]);
            value_line(out, bounds[k][1], f.max[k]);
        } else {
            text_line(out, bounds[k][0], "none");
            text_line(out, bounds[k][1], "none");
        }
    }
    const std::string_view welded[] = {"distinct positions", "edges",
                                       "open edges",         "non-manifold edges",
                                       "edges wound alike",  "connected parts"};
    const std::uint64_t counts[] = {f.positions,          f.edges.edges,       f.edges.open,
                                    f.edges.non_manifold, f.edges.wound_alike, f.edges.parts};
    for (std::size_t i = 0; i < std::size(welded); ++i) {
        if (f.unknown != nullptr)
            text_line(out, welded[i], "unknown");
        else
            count_line(out, welded[i], counts[i]);
    }
    text_line(out, "closed", f.unknown != nullptr ? "unknown" : f.closed ? "yes" : "no");
    value_line(out, "surface area", f.area);
    if (f.unknown != nullptr)
        text_line(out, "volume", "unknown");
    else if (!f.closed)
        text_line(out, "volume", "none (not closed)");
    else if (f.edges.wound_alike != 0)
        text_line(out, "volume", "none (faces wound against their neighbours)");
    else
        value_line(out, "volume", f.volume);
    return out;
}

}  // namespace quorvel
