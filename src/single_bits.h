// Bit patterns of single-precision values: 1 sign bit, 8 bits of biased
// exponent, 23 bits of fraction.
#pragma once

#include <cstdint>

namespace quorvel {

inline constexpr std::uint32_t single_sign_bit = 0x80000000;
inline constexpr int single_fraction_width = 23;
inline constexpr std::uint32_t single_hidden_bit = std::uint32_t{1} << single_fraction_width;
inline constexpr std::uint32_t single_fraction_mask = single_hidden_bit - 1;
inline constexpr int single_exponent_bias = 127;
// The exponent field of infinity and NaN: all ones.
inline constexpr std::uint32_t single_special_exponent = 0xff;
// Positive infinity; the same with any fraction bit set is a NaN.
inline constexpr std::uint32_t single_infinity_bits = single_special_exponent
                                                      << single_fraction_width;
// The quiet NaN that the reader stores for "NAN": only the top fraction bit.
inline constexpr std::uint32_t single_quiet_nan_bits =
    single_infinity_bits | single_hidden_bit >> 1;
// 2^127: the top binade's exponent field, with a zero fraction.
inline constexpr std::uint32_t single_top_binade_bits = (single_special_exponent - 1)
                                                        << single_fraction_width;

static_assert(single_infinity_bits == 0x7f800000 && single_quiet_nan_bits == 0x7fc00000);

}  // namespace quorvel
