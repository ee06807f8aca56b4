// A small unsigned integer of fixed capacity for the exact routes of the
// number conversion (256 bits) and of the position scale (wider, see
// position_scale.h). Only what those need: build from 64 bits, multiply by
// and add a small number, shift, compare, subtract and look at single bits.
// No allocation; callers keep within the capacity.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "checks.h"

namespace quorvel {

template <int Limbs>
class basic_big_uint {
public:
    static constexpr int capacity = Limbs;  // 32-bit limbs

    explicit basic_big_uint(std::uint64_t v) noexcept {
        limb_[0] = static_cast<std::uint32_t>(v);
        limb_[1] = static_cast<std::uint32_t>(v >> 32);
        size_ = limb_[1] ? 2 : (limb_[0] ? 1 : 0);
    }

    void multiply(std::uint32_t m) noexcept {
        std::uint64_t carry = 0;
        for (int i = 0; i < size_; ++i) {
            carry += std::uint64_t{limb_[i]} * m;
            limb_[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry) limb_[size_++] = static_cast<std::uint32_t>(carry);
        QUORVEL_ASSERT(size_ <= capacity);
    }

    void add(std::uint32_t a) noexcept {
        std::uint64_t carry = a;
        for (int i = 0; i < size_ && carry != 0; ++i) {
            carry += limb_[i];
            limb_[i] = static_cast<std::uint32_t>(carry);
            carry >>= 32;
        }
        if (carry) limb_[size_++] = static_cast<std::uint32_t>(carry);
        QUORVEL_ASSERT(size_ <= capacity);
    }

    void multiply_pow5(int p) noexcept {
        for (; p >= 13; p -= 13) multiply(1220703125);  // 5^13
        std::uint32_t rest = 1;
        while (p-- > 0) rest *= 5;
        multiply(rest);
    }

    void shift_left(int bits) noexcept {
        const int whole = bits / 32, part = bits % 32;
        if (size_ == 0) return;
        QUORVEL_ASSERT(bits >= 0 && size_ + whole <= capacity);
        limb_[size_] = 0;
        for (int i = size_; i >= 0; --i) {
            std::uint32_t v = limb_[i] << part;
            if (part && i > 0) v |= limb_[i - 1] >> (32 - part);
            limb_[i + whole] = v;
        }
        std::fill(limb_, limb_ + whole, 0u);
        size_ += whole + 1;
        trim();
    }

    void shift_right_one() noexcept {
        for (int i = 0; i < size_; ++i)
            limb_[i] = (limb_[i] >> 1) | (i + 1 < size_ ? limb_[i + 1] << 31 : 0u);
        trim();
    }

    // *this -= o, where o <= *this.
    void subtract(const basic_big_uint& o) noexcept {
        QUORVEL_ASSERT(compare(o, *this) <= 0);
        std::int64_t borrow = 0;
        for (int i = 0; i < size_; ++i) {
            std::int64_t v = std::int64_t{limb_[i]} - (i < o.size_ ? o.limb_[i] : 0) - borrow;
            borrow = v < 0;
            limb_[i] = static_cast<std::uint32_t>(v + (borrow << 32));
        }
        trim();
    }

    friend int compare(const basic_big_uint& a, const basic_big_uint& b) noexcept {
        if (a.size_ != b.size_) return a.size_ < b.size_ ? -1 : 1;
        for (int i = a.size_ - 1; i >= 0; --i)
            if (a.limb_[i] != b.limb_[i]) return a.limb_[i] < b.limb_[i] ? -1 : 1;
        return 0;
    }

    bool is_zero() const noexcept { return size_ == 0; }

    int bit_length() const noexcept {
        return size_ == 0 ? 0 : 32 * size_ - std::countl_zero(limb_[size_ - 1]);
    }

    bool bit(int i) const noexcept {
        return i >= 0 && i / 32 < size_ && (limb_[i / 32] >> (i % 32) & 1u);
    }

    // The 64 bits from bit lo upward.
    std::uint64_t bits_from(int lo) const noexcept {
        std::uint64_t v = 0;
        for (int i = 63; i >= 0; --i) v = v << 1 | (bit(lo + i) ? 1u : 0u);
        return v;
    }

    // Whether any bit below bit i is set.
    bool any_below(int i) const noexcept {
        for (int k = 0; k < i; ++k)
            if (bit(k)) return true;
        return false;
    }

private:
    void trim() noexcept {
        while (size_ > 0 && limb_[size_ - 1] == 0) --size_;
    }

    std::uint32_t limb_[capacity + 1] = {};
    int size_ = 0;
};

// The width of the number conversion's exact route.
using big_uint = basic_big_uint<8>;

}  // namespace quorvel
