// The number reader: the text of one value, read character by character
// from the input stream and folded into a decimal_number as it arrives.
//
// A text is: optional white space; an optional sign; then either one of the
// words INF or NAN (capital letters, only directly after a sign) or a
// mantissa of digits with at most one point, followed by an optional
// exponent part ("e" or "E", an optional sign, any number of digits). The
// first character that does not fit ends the text and is left unread.
#pragma once

#include <cstdint>

#include "checks.h"
#include "decimal_number.h"
#include "input_stream.h"

namespace quorvel {

enum class scan_status : std::uint8_t {
    value,     // d holds a value
    end,       // the input ended before the first character of a value
    no_value,  // the text is no value; the character that ended it is unread
};

namespace scan_detail {

// Tab, line feed, vertical tab, form feed, carriage return and blank, as
// bits of one word: one range check and one bit test.
inline constexpr std::uint64_t space_bits = 0x3e00 | std::uint64_t{1} << ' ';
constexpr bool is_space(int c) noexcept {
    return static_cast<unsigned>(c) <= ' ' && (space_bits >> c & 1) != 0;
}
constexpr bool is_digit(int c) noexcept { return c >= '0' && c <= '9'; }

inline void put_back(input_cursor& in, int c) noexcept {
    if (c != input_stream::end) in.unget();
}

// After a sign: "INF" or "NAN". Nothing after the last letter is looked at.
inline scan_status scan_word(input_cursor& in, decimal_number& d, int first) noexcept {
    QUORVEL_ASSERT(first == 'I' || first == 'N');
    const char* rest = first == 'I' ? "NF" : "AN";
    for (; *rest != '\0'; ++rest) {
        const int c = in.get();
        if (c != *rest) {
            put_back(in, c);
            return scan_status::no_value;
        }
    }
    d.what = first == 'I' ? decimal_number::kind::infinity : decimal_number::kind::nan;
    return scan_status::value;
}

// The exponent part after the letter; c is the character after "e"/"E".
// Returns the character that ends it.
inline int scan_exponent(input_cursor& in, decimal_number& d, int c) noexcept {
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = in.get();
    }
    std::int64_t part = 0;  // saturates just above the limit
    for (; is_digit(c); c = in.get())
        if (part <= max_exponent_part) part = part * 10 + (c - '0');
    if (part > max_exponent_part)
        d.what = negative ? decimal_number::kind::too_small : decimal_number::kind::too_large;
    else
        d.exponent += negative ? -part : part;
    return c;
}

}  // namespace scan_detail

// Reads one value's text. On scan_status::value, d holds it.
inline scan_status scan_decimal(input_cursor& in, decimal_number& d) noexcept {
    using namespace scan_detail;
    int c = in.get();
    while (is_space(c)) c = in.get();
    if (c == input_stream::end) return scan_status::end;

    d = decimal_number{};
    if (c == '+' || c == '-') {
        d.negative = c == '-';
        c = in.get();
        if (c == 'I' || c == 'N') return scan_word(in, d, c);
    }

    // Leading zeros are not significant; after max_significant_digits
    // significant digits, digits before the point only move it, and digits
    // after it are dropped.
    std::uint64_t digits = 0;
    int significant = 0;
    std::int64_t shift = 0;
    bool any_digit = is_digit(c);
    for (; c == '0'; c = in.get()) {
    }
    for (; is_digit(c); c = in.get()) {
        if (significant < max_significant_digits) {
            digits = digits * 10 + unsigned(c - '0');
            ++significant;
        } else
            ++shift;
    }
    if (c == '.') {
        c = in.get();
        any_digit = any_digit || is_digit(c);
        if (significant == 0)
            for (; c == '0'; c = in.get()) --shift;
        for (; is_digit(c); c = in.get()) {
            if (significant == max_significant_digits) continue;
            digits = digits * 10 + unsigned(c - '0');
            ++significant;
            --shift;
        }
    }
    if (!any_digit) {
        put_back(in, c);
        return scan_status::no_value;
    }

    d.digits = digits;
    d.exponent = shift;
    if (c == 'e' || c == 'E') c = scan_exponent(in, d, in.get());
    put_back(in, c);
    return scan_status::value;
}

}  // namespace quorvel
