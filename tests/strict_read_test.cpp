// The strict read: numbers that run into the next one are found where the
// second begins and shown whole, also when the text straddles input blocks;
// numbers apart are read as without it; the place of trailing values.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "input_stream.h"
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

}  // namespace
