#include "position_scale.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <limits>
#include <string>
#include <system_error>

#include "single_bits.h"
#include "u128.h"

namespace quorvel {

namespace {

// Decimal exponents of the factors whose products are all infinite (S of
// 10^85 and more: the smallest denormal 2^-149 times S is past 2^133) or
// all zero (S below 10^-85: anything below 2^128 times S is below 2^-154,
// less than half the smallest denormal).
constexpr std::int64_t first_infinite_power = 85;
constexpr std::int64_t last_zero_power = -85;
// An exponent part is read up to this size: anything larger is far past
// both bounds.
constexpr std::int64_t exponent_cap = 1'000'000;

// The largest power of five below 2^61, the denominators of the 128-bit
// exact route: 5^26.
constexpr int narrow_fives = 26;

// The significant bits a double may have for its product with any single
// significand (24 bits) to be exact in double (53 bits).
constexpr int exact_factor_bits = std::numeric_limits<double>::digits - 24;

// The text of a factor, taken apart: its significant digits (no leading or
// trailing zeros) and the power of ten that scales them to the value.
struct decimal_text {
    std::string_view all;            // the digits before and after the point, point left out
    std::size_t first = 0, end = 0;  // the significant ones: all[first, end)
    std::int64_t power = 0;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads "digits[.digits][(e|E)[+-]digits]" into d; false when the text is
// anything else. `digits` receives the mantissa's digits without the point.
bool split_decimal(std::string_view text, std::string& digits, decimal_text& d) {
    std::size_t i = 0, after_point = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (is_digit(text[i])) {
            digits += text[i];
            after_point += point ? 1 : 0;
        } else if (text[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits.empty()) return false;
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (i == text.size()) return false;
        for (; i < text.size() && is_digit(text[i]); ++i)
            exponent = std::min(exponent * 10 + (text[i] - '0'), exponent_cap);
        if (negative) exponent = -exponent;
    }
    if (i != text.size()) return false;
    d.all = digits;
    d.first = d.all.find_first_not_of('0');
    if (d.first == std::string_view::npos)
        d.first = d.end = 0;
    else
        d.end = d.all.find_last_not_of('0') + 1;
    d.power = exponent - static_cast<std::int64_t>(after_point) +
              static_cast<std::int64_t>(d.all.size() - d.end);
    return true;
}

int bit_length(u128 v) noexcept {
    const auto hi = static_cast<std::uint64_t>(v >> 64);
    return hi ? 128 - std::countl_zero(hi) : 64 - std::countl_zero(static_cast<std::uint64_t>(v));
}

// The single-precision bits nearest to (q + f) * 2^e, where 0 <= f < 1 is
// zero exactly when `above` is false, and q has 66 or 67 bits: rounded once,
// to nearest with ties to even, at the last bit a single keeps at that
// size (24 significant bits, but none below 2^-149); infinity from halfway
// past the largest single up.
std::uint32_t rounded_single(u128 q, bool above, std::int64_t e) noexcept {
    constexpr int precision = single_fraction_width + 1;
    constexpr std::int64_t lowest_bit = 1 - single_exponent_bias - single_fraction_width;  // -149
    const int length = bit_length(q);
    const std::int64_t top = e + length - 1;  // the value lies in [2^top, 2^(top + 1))
    if (top > single_exponent_bias) return single_infinity_bits;
    const std::int64_t lowest = std::max(top - (precision - 1), lowest_bit);
    const std::int64_t drop = lowest - e;  // 42 or more
    if (drop >= 128) return 0;             // far below half the smallest denormal
    const u128 half = u128{1} << (drop - 1);
    const u128 below = q & ((half << 1) - 1);
    u128 kept = q >> drop;
    if (below > half || (below == half && (above || (kept & 1) != 0))) ++kept;
    // kept * 2^lowest: a denormal has the exponent field 0 and kept as its
    // fraction, a normal value kept less its hidden bit under the field
    // lowest + 150; both are ((lowest + 149) << 23) + kept, which also
    // carries a significand rounded up to 2^24 into the next exponent.
    const auto bits = (static_cast<std::uint64_t>(lowest - lowest_bit) << single_fraction_width) +
                      static_cast<std::uint64_t>(kept);
    return bits >= single_infinity_bits ? single_infinity_bits : static_cast<std::uint32_t>(bits);
}

}  // namespace

std::optional<scale_factor> scale_factor::parse(std::string_view text, refusal& why) {
    std::string digits;
    decimal_text d;
    why = refusal::not_decimal;
    if (!split_decimal(text, digits, d)) return std::nullopt;
    why = refusal::not_positive;
    if (d.first == d.end) return std::nullopt;
    why = refusal::too_long;
    const std::size_t count = d.end - d.first;
    if (count > max_digits) return std::nullopt;
    why = refusal::none;

    scale_factor s;
    const std::int64_t magnitude = d.power + static_cast<std::int64_t>(count);  // S < 10^magnitude
    if (magnitude - 1 >= first_infinite_power) {
        s.route_ = route::all_infinite;
        return s;
    }
    if (magnitude <= last_zero_power) {
        s.route_ = route::all_zero;
        return s;
    }
    for (std::size_t i = d.first; i < d.end; ++i) {
        s.numerator_.multiply(10);
        s.numerator_.add(static_cast<std::uint32_t>(d.all[i] - '0'));
    }
    s.one_ = count == 1 && d.all[d.first] == '1' && d.power == 0;
    // D * 10^power = D * 5^power * 2^power.
    const int power = static_cast<int>(d.power);
    if (power >= 0) s.numerator_.multiply_pow5(power);
    s.fives_ = power < 0 ? -power : 0;
    s.twos_ = power;
    s.denominator_.multiply_pow5(s.fives_);
    // The text is a decimal of the grammar above, between 10^-85 and 10^85.
    const std::from_chars_result read =
        std::from_chars(text.data(), text.data() + text.size(), s.nearest_);
    QUORVEL_ASSERT(read.ec == std::errc{} && read.ptr == text.data() + text.size());
    static_cast<void>(read);
    s.route_ = s.double_is_exact() ? route::exact_double : route::checked_double;
    s.narrow_ = s.numerator_.bit_length() <= 64 && s.fives_ <= narrow_fives;
    if (s.narrow_) {
        s.narrow_numerator_ = s.numerator_.bits_from(0);
        s.narrow_denominator_ = s.denominator_.bits_from(0);
    }
    return s;
}

// Whether the double nearest S is S itself, with at most exact_factor_bits
// significant bits: numerator * 2^twos == M * 2^E * 5^fives for the double
// M * 2^E, both sides brought to whole numbers.
bool scale_factor::double_is_exact() const noexcept {
    const auto bits = std::bit_cast<std::uint64_t>(nearest_);
    constexpr int fraction_width = std::numeric_limits<double>::digits - 1;
    const std::uint64_t m = (bits & ((std::uint64_t{1} << fraction_width) - 1)) |
                            std::uint64_t{1} << fraction_width;  // S is a normal double
    const int e = static_cast<int>(bits >> fraction_width) - 1023 - fraction_width;
    if (std::numeric_limits<double>::digits - std::countr_zero(m) > exact_factor_bits) return false;
    wide left = numerator_;
    wide right(m);
    right.multiply_pow5(fives_);
    if (twos_ >= e)
        left.shift_left(twos_ - e);
    else
        right.shift_left(e - twos_);
    return compare(left, right) == 0;
}

// v times S, exactly rounded: with v = m * 2^e, the quotient of
// m * numerator * 2^s by 5^fives to 67 bits, s chosen so that it has 66 or
// 67, the remainder telling whether anything is below it.
float scale_factor::exact_product(float v) const noexcept {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    const std::uint32_t sign = bits & single_sign_bit;
    const std::uint32_t magnitude = bits ^ sign;
    if (magnitude == 0 || magnitude >= single_infinity_bits) return v;  // zero, infinity, NaN
    if (route_ != route::checked_double && route_ != route::exact_double)
        return std::bit_cast<float>(sign |
                                    (route_ == route::all_infinite ? single_infinity_bits : 0));
    const std::uint32_t field = magnitude >> single_fraction_width;
    const std::uint32_t m =
        field != 0 ? (magnitude & single_fraction_mask) | single_hidden_bit : magnitude;
    const int e = field != 0
                      ? static_cast<int>(field) - single_exponent_bias - single_fraction_width
                      : 1 - single_exponent_bias - single_fraction_width;

    constexpr int quotient_bits = 66;
    if (narrow_) {
        // m * numerator < 2^88, and 5^fives < 2^61 leaves room for the shift.
        u128 n = u128{m} * narrow_numerator_;
        u128 divisor = narrow_denominator_;
        const int s = bit_length(divisor) - bit_length(n) + quotient_bits;
        if (s >= 0)
            n <<= s;
        else
            divisor <<= -s;
        const u128 q = n / divisor;
        return std::bit_cast<float>(
            sign | rounded_single(q, n - q * divisor != 0, std::int64_t{e} + twos_ - s));
    }
    wide n = numerator_;
    n.multiply(m);
    wide step = denominator_;
    const int s = step.bit_length() - n.bit_length() + quotient_bits;
    if (s >= 0)
        n.shift_left(s);
    else
        step.shift_left(-s);
    step.shift_left(quotient_bits);
    u128 q = 0;
    for (int i = quotient_bits; i >= 0; --i, step.shift_right_one()) {
        if (compare(n, step) < 0) continue;
        n.subtract(step);
        q |= u128{1} << i;
    }
    return std::bit_cast<float>(sign |
                                rounded_single(q, !n.is_zero(), std::int64_t{e} + twos_ - s));
}

}  // namespace quorvel
