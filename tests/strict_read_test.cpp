// The strict read: numbers that run into the next one are found where the
// second begins and shown whole, also when the text straddles input blocks;
// numbers apart are read as without it; the place of trailing values. And
// records that begin inside a line: counted and placed by the plain run,
// the end of a strict one, with the records before it written.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "conversion.h"
#include "input_stream.h"
#include "progress_display.h"
#include "triangle_input.h"

using namespace quorvel;

namespace {

// One whole record on the first line, then the case's text on the second.
const std::string first_line = "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24\n";

struct strict_case {
    const char* name;
    std::string second_line;
    bool glued;
    std::string text;      // with glued: the run of text kept
    std::uint64_t column;  // with glued: where the second number begins
    int values;            // values the record read stored
};

void PrintTo(const strict_case& t, std::ostream* os) { *os << t.name; }

const std::string long_run = "1.2" + std::string(80, '5') + ".3";

const strict_case cases[] = {
    {"point_after_point", "7 1.2.3 9", true, "1.2.3", 6, 2},
    {"minus_after_digits", "1-2", true, "1-2", 2, 1},
    {"long_fraction_then_point", "0.823223.5", true, "0.823223.5", 9, 1},
    {"minus_then_fraction", "0.823223-0.5 1", true, "0.823223-0.5", 9, 1},
    {"exponent_then_point", "1e5.5", true, "1e5.5", 4, 1},
    {"words_with_signs", "-INF+NAN", true, "-INF+NAN", 5, 1},
    {"control_byte_in_run", "1.2.3\x01z 4", true, "1.2.3\x01z", 4, 1},
    {"cut_at_sixty", long_run, true, long_run.substr(0, strict_read::text_max), 84, 1},
    {"numbers_apart",
     "1 2\t3\x0b"
     "4\x0c"
     "5",
     false, "", 0, 5},
    {"exponent_letter_alone", "1e 4", false, "", 0, 2},
    {"letter_is_not_a_number", "1.5x", false, "", 0, 1},
};

class strict_reading : public ::testing::TestWithParam<strict_case> {};

TEST_P(strict_reading, same_for_every_block_size) {
    const strict_case& t = GetParam();
    const std::string text = first_line + t.second_line;
    for (std::size_t chunk : {1u, 2u, 3u, 5u, 7u, 64u, 65536u}) {
        input_stream in(text.data(), text.size(), chunk);
        triangle_record rec{};
        strict_read found;
        ASSERT_EQ(read_record_strict(in, rec, found), 24) << "chunk " << chunk;
        ASSERT_FALSE(found.glued);
        EXPECT_EQ(rec.z3, 9.0F);
        const int n = read_record_strict(in, rec, found);
        EXPECT_EQ(n, t.values) << "chunk " << chunk;
        EXPECT_EQ(found.glued, t.glued) << "chunk " << chunk;
        EXPECT_EQ(found.first_at.line, 2U);
        EXPECT_EQ(found.first_at.column, 1U);
        if (!t.glued) continue;
        EXPECT_EQ(std::string(found.text, found.text_size), t.text) << "chunk " << chunk;
        EXPECT_EQ(found.glued_at.line, 2U);
        EXPECT_EQ(found.glued_at.column, t.column) << "chunk " << chunk;
    }
}

INSTANTIATE_TEST_SUITE_P(cases, strict_reading, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<strict_case>& p) {
                             return std::string(p.param.name);
                         });

// The place of a trailing partial record is that of its first value, after
// the white space before it, however the blocks fall.
TEST(strict_reading, trailing_values_placed_at_the_first) {
    const std::string text = first_line + first_line + "\n\n   5 6\n 7";
    for (std::size_t chunk : {1u, 3u, 64u, 65536u}) {
        input_stream in(text.data(), text.size(), chunk);
        triangle_record rec{};
        strict_read found;
        ASSERT_EQ(read_record_strict(in, rec, found), 24);
        ASSERT_EQ(read_record_strict(in, rec, found), 24);
        EXPECT_EQ(found.first_at.line, 2U);
        EXPECT_EQ(read_record_strict(in, rec, found), 3) << "chunk " << chunk;
        EXPECT_TRUE(in.eof());
        EXPECT_EQ(found.first_at.line, 5U) << "chunk " << chunk;
        EXPECT_EQ(found.first_at.column, 4U) << "chunk " << chunk;
    }
}

// ---- records that begin inside a line ---------------------------------------

// The writer of the record loop, keeping the first value of each record.
struct kept_records {
    std::vector<float> x1;
    output_file::opened create(const char*, platform::handle) { return output_file::opened::ok; }
    void write(const triangle_record& rec) noexcept { x1.push_back(rec.x1); }
    bool finish() noexcept { return true; }
    bool failed() const noexcept { return false; }
    int error() const noexcept { return 0; }
    const char* error_text() const noexcept { return ""; }
    std::uint64_t records_in_file() const noexcept { return x1.size(); }
    void run_failed() noexcept {}
    output_file::fate what_became() const noexcept { return output_file::fate::written; }
};

// Record i holds 100 i, 100 i + 1, ... 100 i + 23: every value tells where
// it came from.
std::string record_text(int i, int from = 0, int to = 24) {
    std::string text;
    for (int j = from; j < to; ++j) {
        if (j != from) text += ' ';
        text += std::to_string(100 * i + j);
    }
    return text;
}

// Ten records, one a line, each line ended by `end`; `change` edits the
// text of record i before it is added.
template <class edit>
std::string ten_records(const std::string& end, edit change) {
    std::string text;
    for (int i = 1; i <= 10; ++i) {
        std::string line = record_text(i);
        change(i, line);
        text += line + end;
    }
    return text;
}
std::string ten_records(const std::string& end) {
    return ten_records(end, [](int, std::string&) {});
}

// A raw triangle file: nine numbers a line, line i holding 10 i ... 10 i + 8.
std::string raw_file() {
    std::string text;
    for (int i = 1; i <= 16; ++i) {
        for (int j = 0; j < 9; ++j) {
            if (j != 0) text += ' ';
            text += std::to_string(10 * i + j);
        }
        text += "\r\n";
    }
    return text;
}

// The place of the first `token` standing alone in text (carriage returns
// take no column, as the reading removes them); {0, 0} for an empty token.
input_stream::position place_of(const std::string& text, const std::string& token) {
    if (token.empty()) return {0, 0};
    for (std::size_t at = text.find(token); at != std::string::npos;
         at = text.find(token, at + 1)) {
        const auto apart = [&](std::size_t i) {
            return i >= text.size() || text[i] == ' ' || text[i] == '\n' || text[i] == '\r';
        };
        if ((at != 0 && !apart(at - 1)) || !apart(at + token.size())) continue;
        input_stream::position p{1, 1};
        for (std::size_t i = 0; i < at; ++i)
            if (text[i] == '\n')
                p = {p.line + 1, 1};
            else if (text[i] != '\r')
                ++p.column;
        return p;
    }
    ADD_FAILURE() << "no " << token;
    return {0, 0};
}

struct line_case {
    const char* name;
    std::string text;
    // The plain run: records written, records that began inside a line, and
    // the first of them: its number and its first value.
    int written;
    int inside;
    int first_inside;
    std::string first_inside_value;
    bool lines_end_with_cr;
    // The strict run: how it ends, records written, and the first value of
    // the record it names.
    outcome strict_how;
    int strict_written;
    std::string strict_value;
};

void PrintTo(const line_case& t, std::ostream* os) { *os << t.name; }

std::string without_value(int i, std::string line, int record, int value) {
    if (i == record) line = record_text(i, 0, value) + " " + record_text(i, value + 1, 24);
    return line;
}

const line_case line_cases[] = {
    {"one_record_a_line", ten_records("\n"), 10, 0, 0, "", false, outcome::done, 10, ""},
    {"crlf_line_ends", ten_records("\r\n"), 10, 0, 0, "", false, outcome::done, 10, ""},
    {"blanks_before_line_ends", "\n\n  " + ten_records(" \t \r\n"), 10, 0, 0, "", false,
     outcome::done, 10, ""},
    {"records_spread_over_lines",
     ten_records("\n",
                 [](int i, std::string& line) {
                     line = record_text(i, 0, 9) + "\n  " + record_text(i, 9, 18) + " \n" +
                            record_text(i, 18, 24);
                 }),
     10, 0, 0, "", false, outcome::done, 10, ""},
    {"value_missing",
     ten_records("\n", [](int i, std::string& line) { line = without_value(i, line, 4, 5); }), 9, 6,
     5, "501", false, outcome::misaligned, 3, "400"},
    {"value_extra", ten_records("\n", [](int i, std::string& line) { line += i == 4 ? " 7" : ""; }),
     10, 7, 5, "7", false, outcome::misaligned, 3, "400"},
    {"two_records_a_line",
     ten_records("", [](int i, std::string& line) { line += i % 2 != 0 ? " " : "\n"; }), 10, 5, 2,
     "200", false, outcome::misaligned, 0, "100"},
    {"carriage_return_alone", ten_records("\r"), 9, 9, 2, "201", true, outcome::misaligned, 0,
     "100"},
    {"raw_file_as_input", raw_file(), 6, 4, 2, "36", false, outcome::misaligned, 0, "10"},
    {"value_missing_on_the_last_line",
     ten_records("\n", [](int i, std::string& line) { line = without_value(i, line, 10, 0); }), 9,
     0, 0, "", false, outcome::trailing, 9, "1001"},
};

class lines_of_records : public ::testing::TestWithParam<line_case> {
protected:
    // The record loop shows its progress nowhere.
    static void SetUpTestSuite() { console_start(texts_to::nowhere); }
};

TEST_P(lines_of_records, plain_run_counts_and_places_them) {
    const line_case& t = GetParam();
    for (std::size_t chunk : {1u, 3u, 7u, 64u, 65536u}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        input_stream in(t.text.data(), t.text.size(), chunk);
        kept_records out;
        const conversion run = convert(in, out);
        EXPECT_EQ(run.how, outcome::done);
        EXPECT_EQ(run.written, t.written);
        EXPECT_EQ(run.inside_line, t.inside);
        EXPECT_EQ(run.first_inside, t.first_inside);
        const input_stream::position at = place_of(t.text, t.first_inside_value);
        EXPECT_EQ(run.inside_at.line, at.line);
        EXPECT_EQ(run.inside_at.column, at.column);
        EXPECT_EQ(run.lines_end_with_cr, t.lines_end_with_cr);
    }
}

TEST_P(lines_of_records, strict_run_ends_at_the_record_that_ends_inside_a_line) {
    const line_case& t = GetParam();
    for (std::size_t chunk : {1u, 3u, 7u, 64u, 65536u}) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        input_stream in(t.text.data(), t.text.size(), chunk);
        kept_records out;
        const conversion run = convert(in, out, true);
        EXPECT_EQ(run.how, t.strict_how);
        EXPECT_EQ(run.written, t.strict_written);
        // The records before it, whole and in order.
        std::vector<float> expected;
        for (int i = 1; i <= t.strict_written; ++i)
            expected.push_back(
                static_cast<float>(t.text == raw_file() ? 10 * (3 * i - 2) : 100 * i));
        EXPECT_EQ(out.x1, expected);
        if (t.strict_how == outcome::done) continue;
        const input_stream::position at = place_of(t.text, t.strict_value);
        EXPECT_EQ(run.bad_at.line, at.line);
        EXPECT_EQ(run.bad_at.column, at.column);
        EXPECT_EQ(run.lines_end_with_cr, t.lines_end_with_cr);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, lines_of_records, ::testing::ValuesIn(line_cases),
                         [](const ::testing::TestParamInfo<line_case>& p) {
                             return std::string(p.param.name);
                         });

}  // namespace
