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

#include <cstdint>

#include "decimal_number.h"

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

// Both steps, with the sign and the special kinds.
float decimal_to_single(const decimal_number& d);
