// The record read: the next 24 values of the TRIANGLE file into a record.
#pragma once

#include "input_stream.h"
#include "triangle_record.h"

namespace quorvel {

// Reads up to 24 values into rec, in field order, storing each as soon as it
// is read; fields not reached keep what they held. Returns the number of
// values stored, or -1 when the input ended before the first character of
// the first value. A read that stops early without the end of the input has
// met text that is no number; that character is left unread.
int read_record(input_stream& in, triangle_record& rec);

}  // namespace quorvel
