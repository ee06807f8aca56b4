// A pointer-based number parser for the reference loop of the micro
// benchmarks: what a parse can cost on a memory block with no per-character
// bounds check, digits taken eight at a time. Exact for what it accepts; texts outside its fast
// path (more than 19 digits, exponents beyond 10^22, results halfway between two floats) go to
// std::from_chars.
#pragma once

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace fast_parse {

inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The value of the first n (0 to 8) bytes of x, all decimal digits, with
// the first byte at the lowest address (little-endian load).
inline std::uint64_t swar_value(std::uint64_t x, int n) {
    if (n == 0) return 0;
    x = (x - 0x3030303030303030u) << (64 - 8 * n);  // digits to the top bytes
    x = ((x & 0x0f0f0f0f0f0f0f0fu) * 2561) >> 8;
    x = ((x & 0x00ff00ff00ff00ffu) * 6553601) >> 16;
    return ((x & 0x0000ffff0000ffffu) * 42949672960001u) >> 32;
}

// How many of the eight bytes of x, lowest address first, are digits.
inline int swar_digits(std::uint64_t x) {
    const std::uint64_t d = x - 0x3030303030303030u;
    const std::uint64_t not_digit = (d | (d + 0x7676767676767676u)) & 0x8080808080808080u;
    return not_digit == 0 ? 8 : std::countr_zero(not_digit) / 8;
}

// Folds a run of digits into v, eight bytes at a time; returns how many
// there were. Reads up to eight bytes past the run (the text must be
// padded).
inline int digits(const char*& p, std::uint64_t& v) {
    static constexpr std::uint64_t tens[] = {1,      10,      100,      1000,     10000,
                                             100000, 1000000, 10000000, 100000000};
    const char* const start = p;
    for (;;) {
        std::uint64_t x;
        std::memcpy(&x, p, 8);
        const int n = swar_digits(x);
        v = v * tens[n] + swar_value(x, n);
        p += n;
        if (n < 8) return static_cast<int>(p - start);
    }
}

inline int exponent_part(const char*& p) {
    if (*p != 'e' && *p != 'E') return 0;
    ++p;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    int e = 0;
    for (; is_digit(*p); ++p) e = e < 10000 ? e * 10 + (*p - '0') : e;
    return negative ? -e : e;
}

// Digits and a power of ten both exact in double: one operation rounds the
// value to 53 bits, and the float nearest to that is the float nearest to
// the value unless it lies exactly halfway between two floats.
inline bool by_double(std::uint64_t v, int e, float& out) {
    static constexpr double tens[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                      1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                      1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    if (v >= (std::uint64_t{1} << 53) || e < -22 || e > 22) return false;
    const double d = e < 0 ? static_cast<double>(v) / tens[-e] : static_cast<double>(v) * tens[e];
    if ((std::bit_cast<std::uint64_t>(d) & ((std::uint64_t{1} << 29) - 1)) == std::uint64_t{1}
                                                                                  << 28)
        return false;
    out = static_cast<float>(d);
    return true;
}

// Parses the number at p (no leading white space) and returns the end of
// its text, which is p itself when there is no number. The text must be
// followed by a byte that cannot continue it and by eight more readable
// bytes.
inline const char* parse(const char* p, const char* stop, float& out) {
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    const char* const unsigned_start = p;
    std::uint64_t v = 0;
    int count = digits(p, v);
    int e = 0;
    if (*p == '.') {
        ++p;
        const int fraction = digits(p, v);
        count += fraction;
        e = -fraction;
    }
    e += exponent_part(p);
    if (count > 19 || !by_double(v, e, out)) p = std::from_chars(unsigned_start, stop, out).ptr;
    if (negative) out = -out;
    return p;
}

}  // namespace fast_parse
