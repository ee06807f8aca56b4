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
//    wide integers, divided out to 67 bits and a remainder, rounded once.
// Factors from 10^85 up make every non-zero finite product infinite, and
// those below 10^-85 make each one zero: no product needs computing then.
#pragma once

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

    // Whether S is 1: the positions stay as they are.
    bool is_one() const noexcept { return one_; }

private:
    // 3072 bits: the widest numerator or denominator, 800 digits and the
    // power of five that brings the smallest factor into range, with the
    // 67 bits of the quotient on top.
    using wide = basic_big_uint<96>;

    enum class route : std::uint8_t { exact_double, checked_double, all_infinite, all_zero };

    scale_factor() = default;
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
};

}  // namespace quorvel
