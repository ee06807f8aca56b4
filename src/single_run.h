// The run of one file: the input opened, the output created, every record
// converted and the outcome reported.
#pragma once

#include <cstdint>

#include "command_line.h"

namespace quorvel {

// Converts input into output in the given format with the options of cl;
// returns the exit status after reporting any failure. When records is
// not null, it is set to the triangles the output holds after a complete
// run.
//
// One job of many calls it from a thread of its own, with its messages
// captured (capture_messages) and its display turned off (show_as_job),
// after the stop signals were caught.
int convert_file(const command_line& cl, output_format format, const char* input,
                 const char* output, std::int64_t* records = nullptr);

}  // namespace quorvel
