// A number text of the TRIANGLE file, scanned but not yet converted.
//
// Both scanners fill this struct: the block route (decimal_scan_block.h)
// for the common plain texts, the character route (decimal_scan.h) for
// every text; one conversion (decimal_to_single.h) turns it into a
// single-precision value. Keeping scanning and conversion apart lets the
// conversion be tested on its own and keeps the per-character loops free
// of any arithmetic beyond an integer multiply. The struct is small and
// plain so that, once the calls are inlined, it lives in registers.
#pragma once

#include <cstdint>

namespace quorvel {

struct decimal_number {
    enum class kind : std::uint8_t {
        finite,     // digits * 10^exponent (digits == 0 means zero)
        infinity,   // "+INF" / "-INF"
        nan,        // "+NAN" / "-NAN"
        too_large,  // exponent part above max_exponent_part: infinity unless zero
        too_small,  // exponent part below -max_exponent_part: zero
    };

    // The first max_significant_digits significant digits of the mantissa
    // as an integer; digits after those are dropped, not rounded.
    std::uint64_t digits = 0;
    // Power of ten that scales digits to the value (exponent part plus the
    // shift from the position of the decimal point and the dropped digits).
    std::int64_t exponent = 0;
    bool negative = false;
    kind what = kind::finite;
};

// Most significant digits a value uses: 10^18 < 2^63, so they fold into
// digits without overflow.
inline constexpr int max_significant_digits = 18;
// Largest exponent part taken at its value; larger parts make the value
// infinity or zero, far beyond the single range in either case.
inline constexpr int max_exponent_part = 4932;

}  // namespace quorvel
