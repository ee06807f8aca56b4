#include "vertex_weld.h"

#include <bit>
#include <new>

namespace quorvel {

namespace {

constexpr std::uint64_t first_slots = 1U << 12;
constexpr const char* no_memory = "not enough memory for the welded vertices";

// A coordinate as its bits, both zeros as +0.
std::uint32_t key_bits(float v) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return bits == 0x80000000U ? 0 : bits;
}

bool is_nan(std::uint32_t bits) noexcept { return (bits & 0x7fffffffU) > 0x7f800000U; }

std::uint64_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t z) noexcept {
    std::uint64_t h = (std::uint64_t{x} << 32 | y) * 0x9e3779b97f4a7c15ULL;
    h ^= (h >> 29) + std::uint64_t{z} * 0xbf58476d1ce4e5b9ULL;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 31);
}

}  // namespace

vertex_weld::vertex_weld(std::uint32_t limit)
    : slots_(new std::uint32_t[first_slots]{}), slot_mask_(first_slots - 1), limit_(limit) {}

std::uint32_t vertex_weld::find_or_add(const float* xyz, bool& added) noexcept {
    const point p{key_bits(xyz[0]), key_bits(xyz[1]), key_bits(xyz[2])};
    added = true;
    if (is_nan(p.x) || is_nan(p.y) || is_nan(p.z)) return add(p);
    // The table stays at most half full, so every probe ends at an empty slot.
    if (2 * (std::uint64_t{count_} + 1) > slot_mask_ + 1 && !grow()) return none;
    std::uint64_t i = hash(p.x, p.y, p.z) & slot_mask_;
    for (; slots_[i] != 0; i = (i + 1) & slot_mask_) {
        const point& q = at(slots_[i] - 1);
        if (q.x == p.x && q.y == p.y && q.z == p.z) {
            added = false;
            return slots_[i] - 1;
        }
    }
    const std::uint32_t n = add(p);
    if (n != none) slots_[i] = n + 1;
    return n;
}

// Stores the coordinates of the next vertex; `none` past the limit or
// without memory.
std::uint32_t vertex_weld::add(const point& p) noexcept {
    if (count_ == limit_) {
        full_text_ = "more distinct vertices than the format can number";
        return none;
    }
    if (count_ % block_vertices == 0) {
        point* block = new (std::nothrow) point[block_vertices];
        if (block == nullptr) {
            full_text_ = no_memory;
            return none;
        }
        try {
            blocks_.emplace_back(block);
        } catch (const std::bad_alloc&) {
            delete[] block;
            full_text_ = no_memory;
            return none;
        }
    }
    blocks_.back()[count_ % block_vertices] = p;
    return count_++;
}

// Doubles the table and places every vertex again; false without memory.
bool vertex_weld::grow() noexcept {
    const std::uint64_t size = 2 * (slot_mask_ + 1);
    std::unique_ptr<std::uint32_t[]> slots(new (std::nothrow) std::uint32_t[size]{});
    if (!slots) {
        full_text_ = no_memory;
        return false;
    }
    for (std::uint64_t i = 0; i <= slot_mask_; ++i) {
        if (slots_[i] == 0) continue;
        const point& q = at(slots_[i] - 1);
        std::uint64_t j = hash(q.x, q.y, q.z) & (size - 1);
        while (slots[j] != 0) j = (j + 1) & (size - 1);
        slots[j] = slots_[i];
    }
    slots_ = std::move(slots);
    slot_mask_ = size - 1;
    return true;
}

}  // namespace quorvel
