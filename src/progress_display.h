// The progress display, at its points of a conversion run: the screen
// cleared before the banner, "Processing line : " on row 7 once both files
// are open, each record's number beside it as soon as the record is
// written, the summary in its place at the end, and error messages below.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "standard_output.h"

namespace quorvel {

// Sets where the texts go and opens the console; call once at the start,
// before the stop signals are caught: after a stop both are given up. With
// texts_to::nowhere nothing is shown: no console, no text.
void console_start(texts_to where) noexcept;

void show_start() noexcept;       // before the banner
void show_files_open() noexcept;  // the progress label
// How the record numbers are shown: not at all (nothing printed can be
// seen), the latest over the one before (the texts go to the console
// itself, and only the last number written over stays in sight), or every
// number one after another (a file, a pipe, a terminal without placement).
// Set by show_files_open.
enum class record_numbers { none, latest, every };
record_numbers record_numbers_shown() noexcept;
void show_record(std::int64_t number) noexcept;  // one number, over the one before
// The numbers first to last, one after another, handed on in blocks.
void show_records(std::int64_t first, std::int64_t last) noexcept;
void show_summary(std::string_view line) noexcept;  // the summary, at the end
void show_error_place() noexcept;                   // before an error message

// Makes the calling thread one job of many (records non-null) or a single
// run again (null). A job shows nothing at the points above: its record
// numbers only go to *records, for the display of the whole batch.
void show_as_job(std::atomic<std::int64_t>* records) noexcept;
bool shown_as_job() noexcept;

}  // namespace quorvel
