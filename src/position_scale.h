// The factor of --scale: a positive finite decimal S, by which every
// position is multiplied. Each product is the single-precision value
// nearest to the exact product of the value read and the decimal S, ties
// to even; from halfway past the largest single it is infinity, below half
// the smallest denormal zero (with the value's sign). Infinities and NaNs
// stay as they are.
//
// The product of the value and the double nearest S comes first, by one
// of two routes chosen once per run:
//  - S is exactly a double with at most 29 significant bits (2, 0.5, 25,
//    1000, 0.125): the product of a 24-bit and a 29-bit significand is
//    exact in double, so narrowing it to single is the one rounding;
//  - any other S: the product is within two units in its last place of
//    the exact product, and decides the rounding whenever it is more than
//    three units from every point halfway between two singles.
// The few others (near a halfway point, or a denormal result) take the
// exact route: the value's significand times S as a fraction of integers
// (128 bits wide for factors of up to 19 digits, as users write them,
// wider for the others), divided out to 67 bits and a remainder, rounded
// once. Factors of few digits (127/5 for 25.4) make many products exact
// halfway points, ties, so this route is kept short too.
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

    // The nine positions of a record (as bits), each times the factor as above, the
    // common case in line. The nine products in double are checked
    // together, without a branch per value (unsettled_bits): each that is
    // zero, or on the checked route a normal single's far enough from
    // every halfway point, is narrowed at once; any other takes the exact
    // route.
    void apply(std::uint32_t* bits) const noexcept {
        constexpr std::size_t n = 9;
        double d[n];
        std::uint32_t any = 0;
        for (std::size_t i = 0; i < n; ++i) {
            d[i] = double{std::bit_cast<float>(bits[i])} * nearest_;
            any |= unsettled(d[i]);
        }
        if (any == 0) {
            for (std::size_t i = 0; i < n; ++i)
                bits[i] = std::bit_cast<std::uint32_t>(static_cast<float>(d[i]));
            return;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const float v = std::bit_cast<float>(bits[i]);
            bits[i] = std::bit_cast<std::uint32_t>(unsettled(d[i]) != 0 ? exact_product(v)
                                                                        : static_cast<float>(d[i]));
        }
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

    // Not zero when the product d needs the exact route, on this factor's
    // route.
    std::uint32_t unsettled(double d) const noexcept {
        switch (route_) {
            case route::exact_double:
                return not_finite(d);
            case route::checked_double:
                return unsettled_bits(d);
            default:
                return 1;
        }
    }
    // Not zero when the product d is an infinity or NaN.
    static std::uint32_t not_finite(double d) noexcept {
        const auto high = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(d) >> 32);
        return (high & 0x7fffffffU) >= 0x7ff00000U ? 1 : 0;
    }
    // Not zero when the product d of a single and the double nearest S may
    // narrow to another single than the exact product does, or needs a
    // closer look: not finite, below the normal singles (but not zero), or
    // within three units in its last place of a point halfway between two
    // singles. d is within two such units of the exact product (S and the
    // product each rounded once), and rounding to single precision turns
    // only at those halfway points, which are exact doubles whose 29 bits
    // below a single's 24 are 1 followed by zeros: beyond three units from
    // each, d and the exact product narrow alike. Where d is 2^128 or more
    // so is the exact product, nearly: both give infinity. Only 32-bit
    // operations without branches, so that a record's products are checked
    // side by side.
    static std::uint32_t unsettled_bits(double d) noexcept {
        // The bits without the sign, one place up, and the same bounds.
        const std::uint64_t twice = std::bit_cast<std::uint64_t>(d) << 1;
        constexpr std::uint64_t normal = std::uint64_t{0x3810000000000000} << 1;   // 2^-126
        constexpr std::uint64_t special = std::uint64_t{0x7ff0000000000000} << 1;  // infinity
        constexpr std::uint64_t below_single = std::uint64_t{0x1fffffff} << 1;     // 29 bits
        constexpr std::uint64_t halfway = std::uint64_t{0x10000000} << 1;
        constexpr std::uint64_t margin = 3 << 1;
        const bool in_range = twice - normal < special - normal;
        const bool apart = (twice & below_single) - (halfway - margin) > 2 * margin;
        return (in_range && apart) || twice == 0 ? 0 : 1;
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
