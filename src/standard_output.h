// Standard output, where the program's texts go.
//
// Standard output is unbuffered: every print is handed to the system at once
// as one write, with each line feed written as CR LF. Failures to write it
// are ignored; they must not stop a conversion. When it is the null device
// nothing is written at all, since nobody could see it.
#pragma once

#include <string_view>

namespace quorvel {

// Prints text on standard output.
void print(std::string_view text) noexcept;

// Looks at standard output; call once at the start, before the stop signals
// are caught: after a stop it is given up. With `quiet` nothing is ever
// printed.
void standard_output_start(bool quiet) noexcept;
// Whether anything printed on standard output can be seen (it is not the
// null device).
bool progress_visible() noexcept;

}  // namespace quorvel
