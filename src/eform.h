// The e-form field of the raw triangle file: one single-precision value as
// seven significant digits, "d.dddddde+XX", rounded to nearest (ties to even)
// from the value's exact binary value; "+INF", "-INF", "+NAN", "-NAN" for the
// non-finite values, "0.000000e+00" and "-0.000000e+00" for the zeros.
#pragma once

#include <cstddef>

namespace quorvel {

// Longest field: "-d.dddddde-XX".
inline constexpr std::size_t eform_max = 13;

// Writes the field of v to out, which has room for eform_max characters, and
// returns the number of characters written. No terminating NUL is written.
std::size_t format_eform(float v, char* out);

// Room for count fields, each followed by one blank.
constexpr std::size_t eform_fields_room(std::size_t count) noexcept {
    return count * (eform_max + 1);
}

// Writes the fields of values[0] to values[count - 1] to out, each followed
// by one blank, and returns the end; out has room for
// eform_fields_room(count) characters.
char* format_eform_fields(const float* values, std::size_t count, char* out);

}  // namespace quorvel
