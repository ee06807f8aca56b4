// The run of one file: the input opened, the output created, every record
// converted and the outcome reported.
#pragma once

#include "command_line.h"

namespace quorvel {

// Converts input into output in the given format with the options of cl;
// returns the exit status after reporting any failure.
int convert_file(const command_line& cl, output_format format, const char* input,
                 const char* output);

}  // namespace quorvel
