// The compiler's 128-bit unsigned integer, for the exact steps of the number
// conversion and of the e-form. __extension__ keeps -Wpedantic quiet about a
// type that standard C++ does not have.
#pragma once

namespace quorvel {

__extension__ typedef unsigned __int128 u128;

}  // namespace quorvel
