#include "vertex_weld.h"

#include <bit>
#include <cstring>
#include <new>

namespace quorvel {

namespace {

constexpr std::uint64_t first_slots = 1U << 12;
constexpr const char* no_memory = "not enough memory for the welded vertices";

// A value as its bits, both zeros as +0.
std::uint32_t key_bits(float v) noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    return bits == 0x80000000U ? 0 : bits;
}

bool is_nan(std::uint32_t bits) noexcept { return (bits & 0x7fffffffU) > 0x7f800000U; }

std::uint64_t mix(std::uint64_t h) noexcept {
    h ^= h >> 31;
    h *= 0x94d049bb133111ebULL;
    return h ^ (h >> 29);
}

}  // namespace

vertex_weld::vertex_weld(std::uint32_t width, std::uint32_t limit)
    : width_(width),
      slots_(new std::uint32_t[first_slots]{}),
      slot_mask_(first_slots - 1),
      limit_(limit) {
    QUORVEL_ASSERT(width >= 1 && width <= widest);
}

std::uint32_t vertex_weld::find_or_add(const float* values, bool& added) noexcept {
    std::uint32_t key[widest] = {};
    bool has_nan = false;
    for (std::uint32_t i = 0; i < width_; ++i) {
        key[i] = key_bits(values[i]);
        has_nan = has_nan || is_nan(key[i]);
    }
    added = true;
    if (has_nan) return add(key);
    // The table never fills, so every probe ends at an empty slot.
    if (crowded() && !grow()) return none;
    std::uint64_t i = hash(key) & slot_mask_;
    for (; slots_[i] != 0; i = (i + 1) & slot_mask_) {
        if (same(at(slots_[i] - 1), key)) {
            added = false;
            return slots_[i] - 1;
        }
    }
    const std::uint32_t n = add(key);
    if (n != none) slots_[i] = n + 1;
    return n;
}

// Whether one more vertex would make the table fuller than its budget
// allows: half full for rows of up to 6 values, three quarters beyond.
bool vertex_weld::crowded() const noexcept {
    const std::uint64_t slots = slot_mask_ + 1;
    const std::uint64_t next = std::uint64_t{count_} + 1;
    return width_ <= 6 ? 2 * next > slots : 4 * next > 3 * slots;
}

// Two 32-bit values at a time into one 64-bit step.
std::uint64_t vertex_weld::hash(const std::uint32_t* key) const noexcept {
    std::uint64_t h = width_;
    for (std::uint32_t i = 0; i < width_; i += 2) {
        const std::uint64_t pair = std::uint64_t{key[i]} << 32 | (i + 1 < width_ ? key[i + 1] : 0);
        h = (h ^ pair) * 0x9e3779b97f4a7c15ULL;
        h ^= h >> 32;
    }
    return mix(h);
}

bool vertex_weld::same(const std::uint32_t* a, const std::uint32_t* b) const noexcept {
    return std::memcmp(a, b, std::size_t{width_} * sizeof *a) == 0;
}

// Stores the row of the next vertex; `none` past the limit or without
// memory.
std::uint32_t vertex_weld::add(const std::uint32_t* key) noexcept {
    if (count_ == limit_) {
        full_text_ = "more distinct vertices than the format can number";
        return none;
    }
    if (count_ % block_vertices == 0) {
        auto* block = new (std::nothrow) std::uint32_t[std::size_t{width_} * block_vertices];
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
    std::memcpy(blocks_.back().get() + std::size_t{width_} * (count_ % block_vertices), key,
                std::size_t{width_} * sizeof *key);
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
        std::uint64_t j = hash(at(slots_[i] - 1)) & (size - 1);
        while (slots[j] != 0) j = (j + 1) & (size - 1);
        slots[j] = slots_[i];
    }
    slots_ = std::move(slots);
    slot_mask_ = size - 1;
    return true;
}

}  // namespace quorvel
