// The record loop of a conversion run.
#pragma once

#include <cstdint>

#include "input_stream.h"
#include "raw_output.h"

enum class outcome {
    done,         // the input ended
    bad_text,     // text that is no number; it is the next character of `in`
    read_error,   // in.error() tells
    write_error,  // out.error() tells
    interrupted,  // a stop signal arrived
};

struct conversion {
    outcome how = outcome::done;
    // Values of a trailing partial record, neither written nor counted.
    int partial = 0;
};

// Reads every record of `in` and writes each complete one to `out`. x is the
// number of the next record to write; it advances with every record written,
// right after the progress display has shown it.
conversion convert(input_stream& in, output_file& out, std::int64_t& x);
