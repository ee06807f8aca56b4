// Why this is exact: every route below computes the decimal value with
// integers only, keeps every bit that decides the rounding (the 64 bits of
// the significand, the bit after them and whether anything below is set),
// and rounds once at 64 bits, then once more at the single-precision width:
// the two roundings that define the stored value. The 128-bit fast paths
// are exact because their products and quotients fit in 128 bits; the
// fallback is a long division with a small fixed-width integer. Inputs far outside the
// single range are clamped first: they narrow to infinity or zero whatever
// their working value, so its exact value does not matter. The double
// route of the common case (decimal_to_single.h) explains itself there.
#include "decimal_to_single.h"

#include <bit>

#include "big_uint.h"
#include "checks.h"
#include "single_bits.h"
#include "u128.h"

namespace quorvel {

namespace {

// digits < 10^18, so digits * 10^e >= 10^39 > 2^128 from e = 39 on, and
// digits * 10^e < 10^-46 < 2^-150 up to e = -64.
constexpr std::int64_t first_infinite_exponent = 39;
constexpr std::int64_t last_zero_exponent = -64;
// 5^26 < 2^61 keeps the fast paths within 128 bits: digits * 5^26 < 2^121,
// and a 5^q below 2^61 leaves a quotient of at least 66 bits in scale_down_fast.
constexpr int fast_path_limit = 26;

// A working value's significand has its top bit set: the value lies in
// [2^(exponent + 63), 2^(exponent + 64)).
constexpr int top_bit_index = 63;
constexpr std::uint64_t top_bit = std::uint64_t{1} << top_bit_index;

// Single precision: significand bits, the exponent of the top binade, of the
// smallest normal value and of the smallest denormal.
constexpr int precision = single_fraction_width + 1;
constexpr int max_exponent = single_exponent_bias;
constexpr int min_normal_exponent = 1 - single_exponent_bias;
constexpr int min_denormal_exponent = min_normal_exponent - single_fraction_width;
static_assert(precision == 24 && min_denormal_exponent == -149);

std::uint64_t pow5(int p) noexcept {
    std::uint64_t v = 1;
    while (p-- > 0) v *= 5;
    return v;
}

int bit_length(u128 v) noexcept {
    const auto hi = static_cast<std::uint64_t>(v >> 64);
    return hi ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// Rounds sig (top bit set) by its round bit and sticky bit, ties to even.
working_value round_at_64(std::uint64_t sig, bool round, bool sticky,
                          std::int64_t exponent) noexcept {
    if (round && (sticky || (sig & 1))) {
        if (++sig == 0) {
            sig = top_bit;
            ++exponent;
        }
    }
    return {sig, exponent};
}

// v * 2^exponent, with sticky set when the true value is a little above v.
working_value from_u128(u128 v, bool sticky, std::int64_t exponent) noexcept {
    QUORVEL_ASSERT(v != 0);
    const int len = bit_length(v);
    if (len == 0) return {0, exponent};  // never taken; keeps the shifts below defined
    if (len <= 64) return {static_cast<std::uint64_t>(v) << (64 - len), exponent - (64 - len)};
    const int drop = len - 64;
    const u128 below = v & ((u128{1} << drop) - 1);
    const u128 half = u128{1} << (drop - 1);
    return round_at_64(static_cast<std::uint64_t>(v >> drop), (below & half) != 0,
                       sticky || (below & (half - 1)) != 0, exponent + drop);
}

working_value from_big(const big_uint& v, bool sticky, std::int64_t exponent) noexcept {
    const int drop = v.bit_length() - 64;
    return round_at_64(v.bits_from(drop), v.bit(drop - 1), sticky || v.any_below(drop - 1),
                       exponent + drop);
}

// digits * 10^e for 0 <= e <= 38: the product digits * 5^e, times 2^e.
working_value scale_up(std::uint64_t digits, int e) noexcept {
    QUORVEL_ASSERT(e >= 0 && e < first_infinite_exponent);
    if (e <= fast_path_limit) return from_u128(u128{digits} * pow5(e), false, e);
    big_uint v(digits);
    v.multiply_pow5(e);
    return from_big(v, false, e);
}

// digits / 10^q for 1 <= q <= fast_path_limit: (digits * 2^s) / 5^q with
// s chosen so that the quotient has at least 66 bits; the remainder only
// tells whether anything is below it.
working_value scale_down_fast(std::uint64_t digits, int q) noexcept {
    QUORVEL_ASSERT(digits != 0 && q >= 1 && q <= fast_path_limit);
    const int s = 64 + std::countl_zero(digits);
    const u128 n = u128{digits} << s;
    const std::uint64_t d = pow5(q);
    return from_u128(n / d, n % d != 0, -std::int64_t{s} - q);
}

// The same by long division, for q up to 63.
working_value scale_down_exact(std::uint64_t digits, int q) noexcept {
    QUORVEL_ASSERT(digits != 0 && q > fast_path_limit && q < -last_zero_exponent);
    big_uint d(1);
    d.multiply_pow5(q);
    const int s = d.bit_length() - (64 - std::countl_zero(digits)) + 66;
    big_uint rest(digits);
    rest.shift_left(s);
    big_uint step = d;
    step.shift_left(66);
    u128 quotient = 0;  // below 2^67 by the choice of s
    for (int i = 66; i >= 0; --i, step.shift_right_one()) {
        if (compare(rest, step) < 0) continue;
        rest.subtract(step);
        quotient |= u128{1} << i;
    }
    return from_u128(quotient, !rest.is_zero(), -std::int64_t{s} - q);
}

}  // namespace

working_value to_working(std::uint64_t digits, std::int64_t exponent) {
    QUORVEL_ASSERT(digits != 0);
    if (exponent >= first_infinite_exponent) return {top_bit, max_exponent + 1 - top_bit_index};
    if (exponent <= last_zero_exponent) return {top_bit, min_denormal_exponent - 2 - top_bit_index};
    const int e = static_cast<int>(exponent);
    if (e >= 0) return scale_up(digits, e);
    if (-e <= fast_path_limit) return scale_down_fast(digits, -e);
    return scale_down_exact(digits, -e);
}

std::uint32_t narrow_to_single(working_value w) {
    QUORVEL_ASSERT((w.significand & top_bit) != 0);
    std::int64_t e = w.exponent + top_bit_index;  // the value lies in [2^e, 2^(e+1))
    if (e > max_exponent) return single_infinity_bits;
    if (e == max_exponent)  // truncated, not rounded: never reaches infinity
        return single_top_binade_bits |
               (static_cast<std::uint32_t>(w.significand >> (64 - precision)) &
                single_fraction_mask);
    if (e < min_denormal_exponent) return 0;

    // Normal values keep all their bits, denormals those from 2^-149 up.
    const int keep =
        e >= min_normal_exponent ? precision : static_cast<int>(e - min_denormal_exponent + 1);
    const int drop = 64 - keep;
    std::uint64_t m = w.significand >> drop;
    const std::uint64_t below = w.significand & ((std::uint64_t{1} << drop) - 1);
    const std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (below > half || (below == half && (m & 1))) ++m;
    // A denormal rounded up to 2^-126 carries into the exponent field by itself.
    if (keep < precision) return static_cast<std::uint32_t>(m);
    if (m >> precision) {
        m >>= 1;
        ++e;
    }
    return static_cast<std::uint32_t>(e + single_exponent_bias) << single_fraction_width |
           (static_cast<std::uint32_t>(m) & single_fraction_mask);
}

float decimal_to_single_exact(decimal_number d) noexcept {
    using kind = decimal_number::kind;
    std::uint32_t bits = 0;
    if (d.what == kind::nan) {
        bits = single_quiet_nan_bits;
    } else if (d.what == kind::infinity || (d.what == kind::too_large && d.digits != 0)) {
        bits = single_infinity_bits;
    } else if (d.digits == 0 || d.what == kind::too_small) {
        bits = 0;
    } else {
        bits = narrow_to_single(to_working(d.digits, d.exponent));
    }
    if (d.negative) bits |= single_sign_bit;
    return std::bit_cast<float>(bits);
}

}  // namespace quorvel
