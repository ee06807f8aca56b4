// Telling a TRIANGLE file by its first line, so that a run never writes
// over one: the renderer writes one record of 24 numbers a line, and none
// of the output formats has a first line of 24 numbers (the raw file has
// nine, the others begin with a word or with binary bytes).
#pragma once

#include <cstddef>
#include <string_view>

namespace quorvel {

// How much of a file's start is looked at.
inline constexpr std::size_t triangle_mark_bytes = 4096;

// Whether `start`, the first bytes of a file (all of it when `whole`), has
// for its first line that is not blank exactly 24 numbers. Lines end with a
// line feed or a carriage return; a blank line holds nothing but blanks,
// tabs, vertical tabs and form feeds. A number is written as the record
// read takes it: a sign, digits with at most one point, an exponent part,
// or a sign and INF or NAN. A first line that does not end within `start`
// (and `whole` not set) is not taken for one.
bool starts_like_triangle_file(std::string_view start, bool whole) noexcept;

// Whether path names an existing regular file that starts like a TRIANGLE
// file, and whose size is not that of a binary STL file with the count its
// header holds (the 80 bytes before the count are free text). Reads at most
// triangle_mark_bytes of it; anything that is not a regular file is not
// opened.
bool holds_triangle_records(const char* path) noexcept;

}  // namespace quorvel
