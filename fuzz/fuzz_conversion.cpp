// The whole conversion in-process over arbitrary bytes: the record loop
// reads from memory (the first byte picks the block size, 1 to 256 bytes)
// and writes the raw triangle file to a memory file. Whatever the input,
// the run ends, its outcome fits the input's state (gzip data, which is
// decompressed, may also be damaged), every output line is nine e-form
// fields joined by single blanks and ended by CR LF, and there is one line
// for each record counted. The same input read strict stops exactly where
// the plain run found the first record inside a line (at the record before
// it), and completes only when the plain run found none.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "check.h"
#include "conversion.h"
#include "memory_file.h"
#include "progress_display.h"
#include "raw_output.h"
#include "standard_output.h"

using namespace quorvel;

namespace {

memory_file output;
std::int64_t next_shown = 1;

}  // namespace

// The console's progress hooks, stood in for: the numbers shown one after
// another, as in a file, checked to come as 1, 2, 3, ... in turn, each once.
record_numbers quorvel::record_numbers_shown() noexcept { return record_numbers::every; }

void quorvel::show_records(std::int64_t first, std::int64_t last) noexcept {
    check(first == next_shown && last >= first, "progress shows each record number in turn");
    next_shown = last + 1;
}

void quorvel::show_record(std::int64_t) noexcept {
    check(false, "only the latest number is shown where the numbers run on");
}

namespace {

bool digits(std::string_view s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

// "d.dddddde+XX" with a first digit of 1..9 and an exponent of -45..+38,
// "0.000000e+00", each optionally after "-"; or a sign and INF or NAN.
bool eform_field(std::string_view f) {
    if (f == "+INF" || f == "-INF" || f == "+NAN" || f == "-NAN") return true;
    if (!f.empty() && f[0] == '-') f.remove_prefix(1);
    if (f == "0.000000e+00") return true;
    if (f.size() != 12 || f[0] < '1' || f[0] > '9' || f[1] != '.' || !digits(f.substr(2, 6)) ||
        f[8] != 'e' || (f[9] != '+' && f[9] != '-') || !digits(f.substr(10)))
        return false;
    const int e = (f[10] - '0') * 10 + (f[11] - '0');
    return f[9] == '+' ? e <= 38 : e <= 45;
}

bool raw_line(std::string_view line) {
    int fields = 0;
    for (std::size_t start = 0;;) {
        const std::size_t blank = line.find(' ', start);
        if (!eform_field(line.substr(start, blank - start))) return false;
        ++fields;
        if (blank == std::string_view::npos) return fields == 9;
        start = blank + 1;
    }
}

// The lines of the file; every line must end with CR LF.
std::int64_t count_lines(std::string_view file) {
    std::int64_t lines = 0;
    while (!file.empty()) {
        const std::size_t end = file.find("\r\n");
        check(end != std::string_view::npos, "every line ends with CR LF");
        check(raw_line(file.substr(0, end)), "nine e-form fields joined by single blanks");
        file.remove_prefix(end + 2);
        ++lines;
    }
    return lines;
}

void check_outcome(const conversion& run, input_stream& in) {
    // From memory the only read error is damaged gzip data.
    check(run.how == outcome::done || run.how == outcome::bad_text ||
              (run.how == outcome::read_error && in.error() == input_stream::damaged_data),
          "memory input ends, stops at bad text or at damaged compressed data");
    check((run.how == outcome::done) == in.eof(), "done exactly when the input has ended");
    check(run.partial >= 0 && run.partial < 24, "a partial record has up to 23 values");
    check(run.how == outcome::done || run.partial == 0, "partial values only at the end");
}

// The writer of the strict run: it counts.
struct counted_records {
    std::uint64_t count = 0;
    output_file::opened create(const char*, platform::handle) { return output_file::opened::ok; }
    void write(const triangle_record&) noexcept { ++count; }
    bool finish() noexcept { return true; }
    bool failed() const noexcept { return false; }
    int error() const noexcept { return 0; }
    const char* error_text() const noexcept { return ""; }
    std::uint64_t records_in_file() const noexcept { return count; }
    void run_failed() noexcept {}
    output_file::fate what_became() const noexcept { return output_file::fate::written; }
};

void check_lines(const conversion& plain) {
    check(plain.inside_line >= 0 && plain.inside_line <= plain.written + 1,
          "records inside a line are among those read");
    check(plain.inside_line == 0 ||
              (plain.first_inside >= 2 && plain.first_inside <= plain.written + 1),
          "the first record inside a line follows a written one");
}

void check_strict(const conversion& plain, const conversion& strict) {
    check(strict.written <= plain.written, "strict writes no more than the plain run");
    if (strict.how == outcome::done)
        check(
            plain.how == outcome::done && plain.inside_line == 0 && strict.written == plain.written,
            "strict completes only where the plain run found every record on a line");
    if (plain.inside_line > 0)
        check(strict.how != outcome::done && strict.written + 2 <= plain.first_inside,
              "strict stops no later than the record before the first inside a line");
    if (strict.how == outcome::misaligned)
        check(plain.inside_line > 0 && plain.first_inside == strict.written + 2,
              "strict stops at the record before the first inside a line");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    output.open("quorvel-fuzz-output");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    input_stream in(reinterpret_cast<const char*>(data + 1), size - 1, std::size_t{1} + data[0]);
    raw_output out;
    check(out.create(output.path(), platform::no_handle) == output_file::opened::ok,
          "output created");
    next_shown = 1;
    const conversion run = convert(in, out);
    check(out.finish(), "output closed");

    check_outcome(run, in);
    check(count_lines(output.contents()) == run.written, "one line for each record counted");
    check(out.records_in_file() == static_cast<std::uint64_t>(run.written),
          "every record reached the file");
    check(next_shown == run.written + 1, "each record shown once");
    check_lines(run);

    input_stream strict_in(reinterpret_cast<const char*>(data + 1), size - 1,
                           std::size_t{1} + data[0]);
    counted_records strict_out;
    next_shown = 1;
    const conversion strict = convert(strict_in, strict_out, true);
    check(strict_out.count == static_cast<std::uint64_t>(strict.written),
          "strict: every record counted was written");
    check_strict(run, strict);
    return 0;
}
