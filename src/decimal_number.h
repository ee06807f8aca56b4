// A number text of the TRIANGLE file, scanned but not yet converted.
//
// The scanner folds the text into this struct one character at a time; the
// conversion (decimal_to_single.h) turns it into a single-precision value.
// Keeping the two apart lets the conversion be tested on its own and keeps
// the per-character loop free of any arithmetic beyond an integer multiply.
#pragma once

#include <cstdint>

struct decimal_number {
    enum class kind : std::uint8_t {
        finite,     // digits * 10^exponent (digits == 0 means zero)
        infinity,   // "+INF" / "-INF"
        nan,        // "+NAN" / "-NAN"
        too_large,  // exponent part above 4932: infinity after narrowing
        too_small,  // exponent part below -4932: zero
    };

    // The first 18 significant digits of the mantissa as an integer; digits
    // after the 18th are dropped, not rounded.
    std::uint64_t digits = 0;
    // Power of ten that scales digits to the value (exponent part plus the
    // shift from the position of the decimal point and the dropped digits).
    std::int64_t exponent = 0;
    bool negative = false;
    kind what = kind::finite;
};

// Most significant digits a value uses.
inline constexpr int max_significant_digits = 18;
// Largest exponent part taken at its value.
inline constexpr int max_exponent_part = 4932;
