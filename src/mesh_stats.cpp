#include "mesh_stats.h"

#include <charconv>
#include <cmath>
#include <new>
#include <string_view>

namespace quorvel {

namespace {

constexpr std::uint64_t first_slots = 1U << 12;
constexpr std::uint32_t no_edge = 0xffffffffU;
// The most edges: one less than no_edge, so that every slot's edge
// number + 1 fits.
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

}  // namespace

edge_table::edge_table() : slots_(new std::uint32_t[first_slots]{}), slot_mask_(first_slots - 1) {}

bool edge_table::add_face(std::uint32_t p, std::uint32_t q, std::uint32_t r) noexcept {
    const std::uint32_t a = find_or_add(p, q);
    const std::uint32_t b = find_or_add(q, r);
    const std::uint32_t c = find_or_add(r, p);
    if (a == no_edge || b == no_edge || c == no_edge) return false;
    join(a, b);
    join(a, c);
    return true;
}

// The edge from position `from` to `to`, with one more face running that
// way along it; no_edge when a new edge finds no room.
std::uint32_t edge_table::find_or_add(std::uint32_t from, std::uint32_t to) noexcept {
    const bool reversed = from > to;
    const std::uint64_t k =
        reversed ? std::uint64_t{to} << 32 | from : std::uint64_t{from} << 32 | to;
    // At most half full, so every probe ends at an empty slot.
    if (2 * (std::uint64_t{count_} + 1) > slot_mask_ + 1 && !grow()) return no_edge;
    std::uint64_t i = mix(k) & slot_mask_;
    for (; slots_[i] != 0; i = (i + 1) & slot_mask_) {
        const std::uint32_t e = slots_[i] - 1;
        if (key(e) != k) continue;
        std::uint8_t& s = state(e);
        const auto faces = static_cast<std::uint8_t>(s & faces_mask);
        if (faces == 1 && reversed == ((s & first_reversed) != 0)) s |= second_alike;
        if (faces < 3) ++s;
        return e;
    }
    const std::uint32_t e = add(k);
    if (e == no_edge) return no_edge;
    slots_[i] = e + 1;
    state(e) = static_cast<std::uint8_t>(1 | (reversed ? first_reversed : 0));
    return e;
}

// Stores a new edge, a part of its own; no_edge past the limit or without
// memory.
std::uint32_t edge_table::add(std::uint64_t k) noexcept {
    if (count_ == edge_limit) return no_edge;
    if (count_ % block_edges == 0) {
        block b{std::unique_ptr<std::uint64_t[]>(new (std::nothrow) std::uint64_t[block_edges]),
                std::unique_ptr<std::uint32_t[]>(new (std::nothrow) std::uint32_t[block_edges]),
                std::unique_ptr<std::uint8_t[]>(new (std::nothrow) std::uint8_t[block_edges])};
        if (!b.key || !b.parent || !b.state) return no_edge;
        try {
            blocks_.push_back(std::move(b));
        } catch (const std::bad_alloc&) {
            return no_edge;
        }
    }
    const std::uint32_t e = count_++;
    key(e) = k;
    parent(e) = e;
    return e;
}

// Doubles the table and places every edge again; false without memory.
bool edge_table::grow() noexcept {
    const std::uint64_t size = 2 * (slot_mask_ + 1);
    std::unique_ptr<std::uint32_t[]> slots(new (std::nothrow) std::uint32_t[size]{});
    if (!slots) return false;
    for (std::uint64_t i = 0; i <= slot_mask_; ++i) {
        if (slots_[i] == 0) continue;
        std::uint64_t j = mix(key(slots_[i] - 1)) & (size - 1);
        while (slots[j] != 0) j = (j + 1) & (size - 1);
        slots[j] = slots_[i];
    }
    slots_ = std::move(slots);
    slot_mask_ = size - 1;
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

// The corners welded into positions, and when they are three positions,
// a face: its edges and its share of the volume.
void mesh_stats::add_face(const float* corners) noexcept {
    std::uint32_t at[3];
    for (int i = 0; i < 3; ++i) {
        bool added = false;
        at[i] = weld_.find_or_add(corners + 3 * i, added);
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
