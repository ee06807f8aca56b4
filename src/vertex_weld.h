// The shared vertices of --weld: every corner is looked up by its three
// coordinates, and a corner not seen before becomes the next vertex.
// +0 and -0 are the same coordinate; a corner with a NaN matches nothing,
// not even itself, so it always becomes a vertex of its own.
//
// Memory: the coordinates of every distinct vertex (12 bytes, in blocks of
// 64 Ki vertices) and an open-addressing table of 4-byte vertex numbers, at
// most half full: 8 to 16 bytes a vertex, 24 while the table doubles. In all
// 20 to 36 bytes per distinct vertex, nothing per corner that was merged.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "checks.h"

namespace quorvel {

class vertex_weld {
public:
    static constexpr std::uint32_t none = 0xffffffffU;

    // At most `limit` vertices (below `none`).
    explicit vertex_weld(std::uint32_t limit = none - 1);

    // The 0-based number of the vertex at xyz; `added` tells whether it is
    // new. Returns `none` when a new vertex would pass the limit or finds no
    // memory; full_text() then says which.
    std::uint32_t find_or_add(const float* xyz, bool& added) noexcept;

    std::uint32_t size() const noexcept { return count_; }
    const char* full_text() const noexcept { return full_text_; }

private:
    struct point {
        std::uint32_t x, y, z;
    };
    static constexpr std::uint32_t block_vertices = 1U << 16;

    std::uint32_t add(const point& p) noexcept;
    bool grow() noexcept;
    const point& at(std::uint32_t n) const noexcept {
        QUORVEL_ASSERT(n < count_);
        return blocks_[n / block_vertices][n % block_vertices];
    }

    std::vector<std::unique_ptr<point[]>> blocks_;
    std::unique_ptr<std::uint32_t[]> slots_;  // vertex number + 1; 0 is empty
    std::uint64_t slot_mask_ = 0;
    std::uint32_t count_ = 0;
    std::uint32_t limit_;
    const char* full_text_ = "";
};

}  // namespace quorvel
