// The run of many files: every input converted into one folder, several at
// once, each by the run of one file in a thread of its own, with one display
// for all of them.
#pragma once

#include <string>
#include <string_view>

#include "command_line.h"

namespace quorvel {

// Converts every name of cl into the folder cl.output_dir, in the given
// format, cl.jobs at once (one per processor when 0); returns the exit
// status: 0 when every file was converted, else the status of the first
// file in the order given that was not, 128+N after stop signal N. Inputs
// that cannot make a batch (standard input, two with one output name, a
// missing folder) are refused before anything runs.
int convert_files(const command_line& cl, output_format format);

// The output file's name for an input: the input's name without its
// folder, its last extension replaced by the format's (added when it has
// none).
std::string output_name(std::string_view input, output_format format);

}  // namespace quorvel
