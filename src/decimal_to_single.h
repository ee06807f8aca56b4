// Conversion of a scanned number text to the stored single-precision value.
//
// Two steps, both exact:
//  1. the decimal value digits * 10^exponent is rounded to a working value
//     with a 64-bit significand (nearest, ties to even), the precision of the
//     80-bit extended format;
//  2. the working value is narrowed to single precision: truncated toward
//     zero from 2^127 up to 2^128, rounded to nearest (ties to even) from
//     2^-149 up to 2^127, zero below 2^-149, infinity from 2^128 on.
#pragma once

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <limits>

#include "decimal_number.h"

namespace quorvel {

// A positive working value: significand * 2^exponent, with the significand's
// top bit set.
struct working_value {
    std::uint64_t significand;
    std::int64_t exponent;
};

// Step 1 for a finite, non-zero decimal number (sign ignored). Values far
// outside the single range are clamped to ones that narrow the same way.
working_value to_working(std::uint64_t digits, std::int64_t exponent);

// Step 2: the single-precision bit pattern of a positive working value.
std::uint32_t narrow_to_single(working_value w);

// Both steps, with the sign and the special kinds, for any scanned text.
// The value comes by copy, so that a caller's own stays in registers.
float decimal_to_single_exact(decimal_number d) noexcept;

// The common case, most texts having few digits and small exponents: when
// digits is an exact double (below 2^53) and |exponent| <= 22, one
// multiplication by the double nearest 10^exponent gives d, within two
// units in its last place of the value x (each of the power and the product
// is rounded once, by at most half a unit). Rounding to single precision
// turns only at the points halfway between two single values, which are
// exact doubles with the 29 bits below the single's 24 being 1 followed by
// zeros. When d is more than three units from every such point, x lies
// strictly between the same two of them, and so does the working value
// (rounding to 64 bits cannot carry x past a point exact at 53 bits), so all
// three narrow to the same single value. All such values lie between 10^-22
// and 2^53 * 10^22, inside the normal single range, where narrowing is plain
// rounding. The sign comes with the power (the table holds both signs):
// rounding to nearest is symmetric, and 0 times a negative power is -0.
// Returns false, leaving v alone, for every other case.
static_assert(std::numeric_limits<double>::is_iec559 && FLT_EVAL_METHOD == 0);

namespace fast_narrow_detail {
// Significand bits of a double (53) and of a single (24), and the bits of
// a double's significand below a single's, with the pattern of a point
// halfway between two single values.
inline constexpr int double_digits = std::numeric_limits<double>::digits;
inline constexpr int below_width = double_digits - std::numeric_limits<float>::digits;
inline constexpr std::uint64_t below_single = (std::uint64_t{1} << below_width) - 1;
inline constexpr std::uint64_t halfway = std::uint64_t{1} << (below_width - 1);
// Distance in units of the last place from a halfway point that the double
// route keeps.
inline constexpr std::uint64_t margin = 3;
// 10^22 is the largest power of ten that a double holds exactly, so each
// entry of the table below is one rounding away from its power.
inline constexpr std::int64_t power_limit = 22;
inline constexpr std::size_t powers = 2 * power_limit + 1;
// 10^-22 .. 10^22, each the double nearest to it, then the same negated.
inline constexpr auto powers_of_ten = [] {
    std::array<double, 2 * powers> t{};
    double p = 1;
    for (std::int64_t e = 0; e <= power_limit; ++e, p *= 10) {
        t[static_cast<std::size_t>(power_limit + e)] = p;
        t[static_cast<std::size_t>(power_limit - e)] = 1 / p;
    }
    for (std::size_t i = 0; i < powers; ++i) t[powers + i] = -t[i];
    return t;
}();
}  // namespace fast_narrow_detail

inline bool narrow_fast(std::uint64_t digits, std::int64_t exponent, bool negative,
                        float& v) noexcept {
    using namespace fast_narrow_detail;
    const auto index = static_cast<std::uint64_t>(exponent + power_limit);
    if (digits >= std::uint64_t{1} << double_digits || index >= powers) return false;
    const double d = static_cast<double>(static_cast<std::int64_t>(digits)) *
                     powers_of_ten[index + (negative ? powers : 0)];
    const std::uint64_t low = std::bit_cast<std::uint64_t>(d) & below_single;
    if (low - (halfway - margin) <= 2 * margin) return false;
    v = static_cast<float>(d);
    return true;
}

// The one conversion of a scanned text: the common case in line, the rest
// by the exact route. Zero takes the fast route too: 0 * 10^e is 0.
inline float decimal_to_single(const decimal_number& d) noexcept {
    float v = 0;
    if (d.what == decimal_number::kind::finite && narrow_fast(d.digits, d.exponent, d.negative, v))
        return v;
    return decimal_to_single_exact(d);
}

}  // namespace quorvel
