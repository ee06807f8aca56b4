// The shared vertices of --weld: every vertex is a row of `width` single
// values (a position, a normal, a texture coordinate, or all of a corner's
// values together), and a row not seen before becomes the next vertex.
// +0 and -0 are the same value; a row with a NaN matches nothing, not even
// itself, so it always becomes a vertex of its own.
//
// Memory per distinct vertex: its row (4 * width bytes, in blocks of 64 Ki
// vertices) and the slots of an open-addressing table of 4-byte vertex
// numbers. The table is kept as sparse as a budget of 48 bytes per vertex
// allows, counting the moment it doubles, when the old and the new table
// are both held: at most half full for rows of up to 6 values (8 to 16
// bytes a vertex, 24 while it doubles), at most three quarters full for
// wider rows (5.3 to 10.7 bytes, 16 while it doubles). So a 3-value row
// costs 20 to 36 bytes and an 8-value row 37.3 to 48 bytes per distinct
// vertex; nothing per corner that was merged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "checks.h"

namespace quorvel {

class vertex_weld {
public:
    static constexpr std::uint32_t none = 0xffffffffU;
    static constexpr std::uint32_t widest = 8;

    // Rows of `width` values (1 to widest), at most `limit` of them (below
    // `none`).
    explicit vertex_weld(std::uint32_t width, std::uint32_t limit = none - 1);

    // The 0-based number of the vertex whose row is values[0 .. width);
    // `added` tells whether it is new. Returns `none` when a new vertex
    // would pass the limit or finds no memory; full_text() then says which.
    std::uint32_t find_or_add(const float* values, bool& added) noexcept;

    std::uint32_t size() const noexcept { return count_; }
    const char* full_text() const noexcept { return full_text_; }

private:
    static constexpr std::uint32_t block_vertices = 1U << 16;

    std::uint32_t add(const std::uint32_t* key) noexcept;
    bool grow() noexcept;
    bool crowded() const noexcept;
    std::uint64_t hash(const std::uint32_t* key) const noexcept;
    bool same(const std::uint32_t* a, const std::uint32_t* b) const noexcept;
    const std::uint32_t* at(std::uint32_t n) const noexcept {
        QUORVEL_ASSERT(n < count_);
        return blocks_[n / block_vertices].get() + std::size_t{width_} * (n % block_vertices);
    }

    std::uint32_t width_;
    std::vector<std::unique_ptr<std::uint32_t[]>> blocks_;
    std::unique_ptr<std::uint32_t[]> slots_;  // vertex number + 1; 0 is empty
    std::uint64_t slot_mask_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t limit_;
    const char* full_text_ = "";
};

}  // namespace quorvel
