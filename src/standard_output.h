// Standard output, where the program's texts go; standard error instead
// when standard output carries the converted file.
//
// The texts are unbuffered: every print is handed to the system at once as
// one write, with each line feed written as CR LF. Failures to write them
// are ignored; they must not stop a conversion. When they would go to the
// null device nothing is written at all, since nobody could see it.
#pragma once

#include <string_view>

#include "platform.h"

namespace quorvel {

enum class texts_to { standard_output, standard_error, nowhere };

// Prints text where the texts go.
void print(std::string_view text) noexcept;

// Sets where the texts go and looks at that stream; call once at the start,
// before the stop signals are caught: after a stop standard output is given
// up.
void standard_output_start(texts_to where) noexcept;
// The stream the texts go to.
platform::handle text_stream() noexcept;
// Whether anything printed on standard output can be seen (it is not the
// null device).
bool progress_visible() noexcept;

}  // namespace quorvel
