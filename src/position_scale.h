// The factor of --scale: a positive finite decimal S, by which every
// position is multiplied. Each product is the single-precision value
// nearest to the exact product of the value read and the decimal S, ties
// to even; from halfway past the largest single it is infinity, below half
// the smallest denormal zero (with the value's sign). Infinities and NaNs
// stay as they are.
//
// Three routes, chosen once per run:
//  - S is exactly a double with at most 29 significant bits (2, 0.5, 25,
//    1000, 0.125): the product of a 24-bit and a 29-bit significand is
//    exact in double, so narrowing it to single is the one rounding;
//  - any other S: the product of the value and the double nearest S, which
//    is within two units in its last place of the exact product, decides
//    the rounding whenever it is more than three units from every point
//    halfway between two singles; the few products nearer to one go
//  - by the exact route: the value's significand times S as a fraction of
//    integers (128 bits wide for the factors of up to 19 digits that a
//    user writes, wider for the others), divided out to 67 bits and a
//    remainder, rounded once. Factors with a few digits (127/5 for 25.4)
//    make many products exact halfway points, ties, so this route must be
//    short too.
// Factors from 10^85 up make every non-zero finite product infinite, and
// those below 10^-85 make each one zero: no product needs computing then.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "big_uint.h"

namespace quorvel {

class scale_factor {
public:
    // Most significant digits a factor may have: every decimal that a
    // double holds exactly (767 at most) fits.
    static constexpr std::size_t max_digits = 800;

    enum class refusal { none, not_decimal, not_positive, too_long };

    // The factor written as text: digits with at most one decimal point and
    // an optional exponent (e or E, optional sign, digits), as "25.4",
    // ".5", "1e-3". No sign, no blanks, not zero.
    static std::optional<scale_factor> parse(std::string_view text, refusal& why);

    // The position v times the factor, as above.
    float apply(float v) const noexcept;

    // The nine positions of a record, each times the factor, as apply()
    // gives it, with the common case in line. The nine products in double
    // are checked together, without a branch per value: all are narrowed
    // at once when each is zero or a normal single's that is settled (see
    // settled() in position_scale.cpp); any other takes the exact route.
    void apply(float (&v)[9]) const noexcept {
        double d[9];
        std::uint32_t unsettled[9];
        for (std::size_t i = 0; i < 9; ++i) d[i] = double{v[i]} * nearest_;
        if (route_ == route::exact_double)
            for (std::size_t i = 0; i < 9; ++i) unsettled[i] = not_finite(d[i]);
        else if (route_ == route::checked_double)
            for (std::size_t i = 0; i < 9; ++i) unsettled[i] = unsettled_bits(d[i]);
        else
            for (std::uint32_t& u : unsettled) u = 1;
        std::uint32_t any = 0;
        for (const std::uint32_t u : unsettled) any |= u;
        if (any == 0) {
            for (std::size_t i = 0; i < 9; ++i) v[i] = static_cast<float>(d[i]);
            return;
        }
        for (std::size_t i = 0; i < 9; ++i)
            v[i] = unsettled[i] != 0 ? exact_product(v[i]) : static_cast<float>(d[i]);
    }

    // Whether S is 1: the positions stay as they are.
    bool is_one() const noexcept { return one_; }

private:
    // 3072 bits: the widest numerator or denominator, 800 digits and the
    // power of five that brings the smallest factor into range, with the
    // 67 bits of the quotient on top.
    using wide = basic_big_uint<96>;

    enum class route : std::uint8_t { exact_double, checked_double, all_infinite, all_zero };

    scale_factor() = default;

    // Not zero when the product d is an infinity or NaN.
    static std::uint32_t not_finite(double d) noexcept {
        const auto high = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d) >> 32);
        return (high & 0x7fffffffU) >= 0x7ff00000U ? 1 : 0;
    }
    // Not zero when the product d of a single and the double nearest S may
    // narrow to another single than the exact product does, or needs a
    // closer look: not finite, below the normal singles (but not zero), or
    // within three units in its last place of a point halfway between two
    // singles. Only 32-bit operations without branches, so that a
    // record's products are checked side by side.
    static std::uint32_t unsettled_bits(double d) noexcept {
        const auto bits = std::bit_cast<std::uint64_t>(d);
        const auto high = static_cast<std::uint32_t>(bits >> 32) & 0x7fffffffU;
        const auto low = static_cast<std::uint32_t>(bits);
        constexpr std::uint32_t normal = 0x38100000;        // 2^-126, the high half
        constexpr std::uint32_t special = 0x7ff00000;       // infinity and NaN
        constexpr std::uint32_t below_single = 0x1fffffff;  // 29 bits
        constexpr std::uint32_t halfway = 0x10000000;
        constexpr std::uint32_t margin = 3;
        const std::uint32_t zero = (high | low) == 0 ? 1 : 0;
        const std::uint32_t in_range = high - normal < special - normal ? 1 : 0;
        const std::uint32_t apart = (low & below_single) - (halfway - margin) > 2 * margin ? 1 : 0;
        return ((in_range & apart) | zero) ^ 1;
    }

    float exact_product(float v) const noexcept;
    bool double_is_exact() const noexcept;

    route route_ = route::checked_double;
    bool one_ = false;
    double nearest_ = 1;  // the double nearest to S
    // S = numerator / denominator * 2^twos exactly, the denominator 5^fives.
    wide numerator_{0};
    wide denominator_{1};
    int fives_ = 0;
    int twos_ = 0;
    // The same numerator and denominator in 64 bits, when both fit there
    // and the denominator is below 2^61 (most factors a user writes): the
    // exact route then divides 128-bit integers.
    bool narrow_ = false;
    std::uint64_t narrow_numerator_ = 0;
    std::uint64_t narrow_denominator_ = 1;
};

}  // namespace quorvel
