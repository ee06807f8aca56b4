// Reference values for number texts of the TRIANGLE file, computed apart
// from the converter's own code: the mantissa is cut to 18 significant
// digits, the exponent-part limit is applied, the C library's long double
// conversion (64-bit significand, round to nearest even) forms the working
// value, and the narrowing to single precision is done here step by step.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace oracle {

inline constexpr std::uint32_t sign_bit = 0x80000000u;
inline constexpr std::uint32_t inf_bits = 0x7F800000u;
inline constexpr std::uint32_t qnan_bits = 0x7FC00000u;

// A number text taken apart. Only well-formed texts are handed in.
struct parts {
    bool negative = false;
    char word = 0;              // 'I' or 'N' for the four words
    std::string digits;         // all mantissa digits, point removed
    std::size_t before = 0;     // digits before the point
    std::int64_t exponent = 0;  // exponent part, capped at +-10^9
};

inline std::int64_t exponent_part(std::string_view t, std::size_t i) {
    bool neg = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) neg = t[i++] == '-';
    std::int64_t e = 0;
    for (; i < t.size(); ++i) {
        e = e * 10 + (t[i] - '0');
        if (e > 1000000000) e = 1000000000;
    }
    return neg ? -e : e;
}

inline parts split(std::string_view t) {
    parts p;
    std::size_t i = 0;
    if (t[0] == '+' || t[0] == '-') p.negative = t[i++] == '-';
    if (t[i] == 'I' || t[i] == 'N') {
        p.word = t[i];
        return p;
    }
    bool point = false;
    for (; i < t.size() && t[i] != 'e' && t[i] != 'E'; ++i) {
        if (t[i] == '.') {
            point = true;
            continue;
        }
        p.digits += t[i];
        if (!point) ++p.before;
    }
    if (i < t.size()) p.exponent = exponent_part(t, i + 1);
    return p;
}

// Single-precision bits of a non-negative working value.
inline std::uint32_t narrow(long double a) {
    if (std::isinf(a) || a >= 0x1p128L) return inf_bits;
    if (a >= 0x1p127L) {
        // 24 significant bits at 2^127 are whole multiples of 2^104: cut.
        long double cut = std::ldexp(std::trunc(std::ldexp(a, -104)), 104);
        return std::bit_cast<std::uint32_t>(static_cast<float>(cut));
    }
    if (a >= 0x1p-149L) return std::bit_cast<std::uint32_t>(static_cast<float>(a));
    return 0;
}

// The working value of a finite text with a non-zero mantissa, through
// strtold on the text cut to its first 18 significant digits.
inline long double working(const parts& p, std::size_t first) {
    std::string cut = p.digits.substr(first, 18);
    auto place = static_cast<std::int64_t>(p.before) - static_cast<std::int64_t>(first) - 1;
    std::string text =
        cut.substr(0, 1) + "." + cut.substr(1) + "e" + std::to_string(place + p.exponent);
    return std::strtold(text.c_str(), nullptr);
}

// The bit pattern that the text must read as.
inline std::uint32_t expected_bits(std::string_view text) {
    parts p = split(text);
    std::uint32_t sign = p.negative ? sign_bit : 0;
    if (p.word == 'I') return sign | inf_bits;
    if (p.word == 'N') return sign | qnan_bits;
    std::size_t first = p.digits.find_first_not_of('0');
    if (first == std::string::npos) return sign;
    if (p.exponent > 4932) return sign | inf_bits;
    if (p.exponent < -4932) return sign;
    return sign | narrow(working(p, first));
}

// Equal bit patterns; a quiet NaN matches any quiet NaN of the same sign.
inline bool same_bits(std::uint32_t got, std::uint32_t want) {
    constexpr std::uint32_t quiet = 0x7FC00000u;
    if ((want & 0x7FFFFFFFu) > inf_bits)
        return (got & (sign_bit | quiet)) == (want & (sign_bit | quiet));
    return got == want;
}

}  // namespace oracle
