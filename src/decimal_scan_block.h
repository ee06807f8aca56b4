// The number reader's fast route: the common text read straight from the
// current block of the input, still one character at a time and folding
// each digit as it comes, but without a bounds check or a function call per
// character.
//
// Why it agrees with scan_decimal (decimal_scan.h): it takes only texts that
// lie wholly inside the block, ended by a character that is no part of
// them (the NUL after the block's text fails every test below, so no loop
// runs past the end, and a text that reaches it may go on in the next block
// and is refused). Within that it takes only the plain form, an optional
// sign, digits with at most one point, and an exponent part with one to
// four digits up to max_exponent_part, and at most max_significant_digits
// digits in the mantissa, so at most that many significant ones, where the
// character route drops or shifts nothing: the digits are then the integer
// it builds (leading zeros add nothing to it), and the decimal exponent is
// the exponent part less the number of digits after the point, which is
// what its shift counts. Anything else (a word, no value, more digits, a
// longer exponent, an "e" without digits) is refused before anything is
// taken, and the character route reads it from the same place.
#pragma once

#include <cstddef>
#include <cstdint>

#include "checks.h"
#include "decimal_number.h"
#include "decimal_scan.h"  // is_space, is_digit

namespace quorvel {

namespace scan_detail {

// Digits of max_exponent_part. An exponent part with more is refused, which
// also keeps its folded value from wrapping around.
inline constexpr std::ptrdiff_t max_exponent_digits = 4;
static_assert(max_exponent_part >= 1'000 && max_exponent_part < 10'000);

// Folds the digits at p into v; returns the first character after them.
inline const char* fold_digits(const char* p, std::uint64_t& v) noexcept {
    for (unsigned c; (c = static_cast<unsigned char>(*p) - unsigned{'0'}) <= 9; ++p) v = v * 10 + c;
    return p;
}

// The exponent part at p, just after the letter; nullptr when it is not
// one to max_exponent_digits digits with an optional sign, or above the
// largest part taken at its value.
inline const char* block_exponent(const char* p, std::int64_t& part) noexcept {
    const bool negative = *p == '-';
    if (negative || *p == '+') ++p;
    const char* const first = p;
    std::uint64_t v = 0;
    p = fold_digits(p, v);
    if (p == first || p - first > max_exponent_digits || v > max_exponent_part) return nullptr;
    part = negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
    return p;
}

}  // namespace scan_detail

// Reads one value's text from [at, end), *end being NUL. On success sets d
// to a finite value, moves at past the text and returns true; otherwise
// leaves both alone.
inline bool scan_decimal_in_block(const char*& at, const char* end, decimal_number& d) noexcept {
    using namespace scan_detail;
    QUORVEL_ASSERT(at <= end && *end == '\0');
    const char* p = at;
    p += *p == ' ';  // the usual single blank, without a loop
    while (is_space(*p)) ++p;
    const bool negative = *p == '-';
    p += negative || *p == '+';

    // Leading zeros are folded like any digit and counted too; that only
    // refuses a few more texts, and saves a loop of their own.
    std::uint64_t digits = 0;
    const char* const integer_digits = p;
    p = fold_digits(p, digits);
    std::int64_t count = p - integer_digits;
    std::int64_t fraction = 0;
    if (*p == '.') {
        const char* const fraction_digits = ++p;
        p = fold_digits(p, digits);
        fraction = p - fraction_digits;
        count += fraction;
    }
    if (static_cast<std::uint64_t>(count - 1) >= max_significant_digits) return false;  // 1 to 18

    std::int64_t part = 0;
    if (*p == 'e' || *p == 'E') {
        p = block_exponent(p + 1, part);
        if (p == nullptr) return false;
    }
    if (p == end) return false;

    d = {digits, part - fraction, negative, decimal_number::kind::finite};
    at = p;
    return true;
}

}  // namespace quorvel
