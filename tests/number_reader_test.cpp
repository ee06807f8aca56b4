// The record read on short inputs: which texts are numbers, what each one
// reads as (bit for bit), what is left unread after a stop, and when the
// end-of-file indicator becomes set. Every input is fed in blocks of several
// sizes, down to one byte, so that texts straddle block boundaries.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "input_stream.h"
#include "oracle.h"
#include "triangle_input.h"

using namespace quorvel;

namespace {

using namespace std::string_literals;
using bits = std::uint32_t;

// The pattern is a finite negative float, not a NaN, so same_bits compares it bit for bit and a
// field that the read left alone is recognised exactly.
constexpr bits sentinel = 0xDEADBEEF;
constexpr bits inf = 0x7F800000, ninf = 0xFF800000;
// same_bits compares only the sign, the exponent and the quiet bit of these two, so a reader may
// return a NaN with other low bits and still match.
constexpr bits qnan = 0x7FC00000, nqnan = 0xFFC00000;
constexpr bits nzero = 0x80000000;
// It lies outside the byte values 0 to 255 that cases expect from get(), so a case can still ask
// for a NUL byte with 0.
constexpr int unchecked = -2;

// Bits of a value that single precision holds exactly.
constexpr bits b(float f) { return std::bit_cast<bits>(f); }

// What one call of read_record must return and leave behind. The defaults switch the later checks
// off, so a case may stop after eof when the next character and the position do not matter.
struct read_expect {
    // Number of values stored, or -1 when the input ends with nothing but white space and carriage
    // returns before it. A text that was begun and then broken off, such as a lone "-", gives 0
    // and not -1.
    int ret;
    std::vector<bits> values;  // the fields stored, in order; the rest keep the sentinel
    // The indicator as it stands when the read returns. It can be false with nothing left to read,
    // as after a 24th value "+INF".
    bool eof;
    int next = unchecked;    // what get() returns after the read
    std::uint64_t line = 0;  // where() after the read, when line > 0
    std::uint64_t column = 0;
};

struct reader_case {
    std::string name;
    std::string text;
    // The reads run in this order on one stream, so each begins where the one before it stopped.
    std::vector<read_expect> reads;
};

// Blocks of one byte put a boundary between each two characters, which tests that a half-read
// sign, word or exponent survives a refill. The last size is the stream's own.
const std::size_t chunks[] = {1, 2, 3, 7, 64, input_stream::block_size};

// Goes through the fields in the order of record_fields. Those past the end of values must still
// hold the sentinel, so a store beyond the returned count fails as well. With values of size 2,
// the third field onward is compared with the sentinel.
void check_fields(const triangle_record& rec, const std::vector<bits>& values) {
    for (std::size_t i = 0; i < record_values; ++i) {
        bits got = std::bit_cast<bits>(rec.*record_fields[i]);
        bits want = i < values.size() ? values[i] : sentinel;
        // The field number goes out before std::hex takes effect and so stays decimal, counted
        // from 1.
        EXPECT_TRUE(oracle::same_bits(got, want))
            << "field " << i + 1 << ": got 0x" << std::hex << got << ", want 0x" << want;
    }
}

void check_position(const input_stream& in, const read_expect& want) {
    if (want.line == 0) return;
    auto at = in.where();
    EXPECT_EQ(at.line, want.line);
    EXPECT_EQ(at.column, want.column);
}

// Peeks at the next character, putting it back so that later reads see it.
void check_next(input_stream& in, const read_expect& want) {
    if (want.next == unchecked) return;
    int c = in.get();
    EXPECT_EQ(c, want.next);
    // At the end no character was taken, so there is none to put back. Otherwise the character
    // must go back, because the next read of the case has to meet the same stop, as the second
    // read of "5 x" does.
    if (c != input_stream::end) in.unget();
}

// The order matters: the record is filled with the sentinel before the read, and the indicator and
// the position are checked before check_next, which itself reads from the stream.
void check_read(input_stream& in, const read_expect& want, std::size_t index) {
    SCOPED_TRACE(testing::Message() << "read " << index + 1);
    triangle_record rec;
    for (auto field : record_fields) rec.*field = std::bit_cast<float>(sentinel);
    EXPECT_EQ(read_record(in, rec), want.ret);
    check_fields(rec, want.values);
    // Taken before check_next, whose get() could change the indicator and hide what the read
    // itself left.
    EXPECT_EQ(in.eof(), want.eof);
    check_position(in, want);
    check_next(in, want);
}

// Runs the whole case once for each block size, with a new stream each time, so neither position
// nor end-of-file state carries over from one size to the next.
void run(const reader_case& c) {
    for (std::size_t chunk : chunks) {
        SCOPED_TRACE(testing::Message() << c.name << ", blocks of " << chunk);
        // The length is passed along with the pointer, so a NUL byte inside the text is input like
        // any other byte and does not end it.
        input_stream in(c.text.data(), c.text.size(), chunk);
        for (std::size_t i = 0; i < c.reads.size(); ++i) check_read(in, c.reads[i], i);
    }
}

// The checks are EXPECT macros, which record a failure and go on, so one failing case does not
// keep the others from running.
void run_all(const std::vector<reader_case>& cases) {
    for (const auto& c : cases) run(c);
}

// One read of a short input that ends after its last value.
reader_case ends(std::string name, std::string text, std::vector<bits> values) {
    // The count is taken before values is moved from, and the cast is needed because braces reject
    // a narrowing from size_t to int.
    int n = static_cast<int>(values.size());
    // The indicator is expected to be set because a read with fewer than 24 values goes on looking
    // for the next one and meets the end. A full record need not do so.
    return {std::move(name), std::move(text), {{n, std::move(values), true}}};
}

// Results that single precision holds exactly are written with b(), the others as bits: "1.5e-2"
// is 0.015, which has no exact form. In "-0000.000125000e+4" the zeros on both sides change
// nothing and the value is -1.25.
TEST(number_reader, forms) {
    run_all({
        ends("exponent, small e", "1.5e-2", {0x3C75C28F}),
        ends("exponent, capital E", "2.5E3", {b(2500.0f)}),
        ends("point first", ".5", {b(0.5f)}),
        ends("point last", "5.", {b(5.0f)}),
        ends("signed point first", "-.5 +.25", {b(-0.5f), b(0.25f)}),
        ends("plus sign", "+5", {b(5.0f)}),
        ends("leading and trailing zeros", "00012.50 -0000.000125000e+4", {b(12.5f), b(-1.25f)}),
        ends("exponent with plus and zero", "1.5e+2 2.5e-0 7E0", {b(150.0f), b(2.5f), b(7.0f)}),
        ends("inexact decimals", "0.1 1.2 0.3 -3.2",
             {0x3DCCCCCD, 0x3F99999A, 0x3E99999A, 0xC04CCCCD}),
    });
}

// Characters accepted before the stop are used up, and the one that breaks the text stays unread.
// In "-.x" the sign and the point are gone and 'x' is next, at column 3. White space after a sign
// or a lone point is a stop too, not a gap to skip. High bytes must come back as 128 and 255, not
// as negative chars.
TEST(number_reader, no_value) {
    run_all({
        {"lone point at end", ".", {{0, {}, true}}},
        {"lone point", ". 1", {{0, {}, false, ' ', 1, 2}}},
        {"lone sign at end", "-", {{0, {}, true}}},
        {"sign and blank", "+ 1", {{0, {}, false, ' ', 1, 2}}},
        {"sign and point", "-.x", {{0, {}, false, 'x', 1, 3}}},
        {"two points", "..5", {{0, {}, false, '.', 1, 2}}},
        {"two signs", "--1", {{0, {}, false, '-', 1, 2}}},
        {"plus minus", "+-1", {{0, {}, false, '-'}}},
        {"letter", "x1", {{0, {}, false, 'x', 1, 1}}},
        {"exponent letter first", "e5", {{0, {}, false, 'e'}}},
        {"after values", "1 2\n  . 3", {{2, {b(1.0f), b(2.0f)}, false, ' ', 2, 4}}},
        {"NUL byte", "1\0 2"s, {{1, {b(1.0f)}, false, 0}}},
        {"byte 255", "7 \xff", {{1, {b(7.0f)}, false, 255}}},
        {"byte 128", "7\x80", {{1, {b(7.0f)}, false, 128}}},
        {"stop is kept for the next read",
         "5 x",
         {{1, {b(5.0f)}, false, 'x'}, {0, {}, false, 'x'}}},
    });
}

// A word needs its sign and capital letters, and it is complete at its third letter. That is why
// "+INF2.5" gives two values with no separator, and why "+INX" stops on 'X' at column 4 with "+IN"
// used up.
TEST(number_reader, words) {
    run_all({
        ends("the four words", "+INF -INF +NAN -NAN", {inf, ninf, qnan, nqnan}),
        {"INF without sign", "INF", {{0, {}, false, 'I', 1, 1}}},
        {"NAN without sign", " NAN", {{0, {}, false, 'N', 1, 2}}},
        {"small letters", "+inf", {{0, {}, false, 'i', 1, 2}}},
        {"mixed letters", "+Inf", {{0, {}, false, 'n', 1, 3}}},
        {"wrong third letter", "+INX", {{0, {}, false, 'X', 1, 4}}},
        {"wrong letter of NAN", "-NAX", {{0, {}, false, 'X', 1, 4}}},
        {"unfinished word at end", "+IN", {{0, {}, true}}},
        {"nothing after a word is looked at",
         "+INF2.5 -NAN-1",
         {{4, {inf, b(2.5f), nqnan, b(-1.0f)}, true}}},
        {"word then a stop", "+NANX", {{1, {qnan}, false, 'X'}}},
        ends("word before the end", "1 +INF", {b(1.0f), inf}),
    });
}

// An exponent letter and one sign after it are used up even when no digit follows, and the
// mantissa stands as the value. In "1e+-2" the "e+" belongs to the 1, so the second sign starts
// -2. In "2e5e3" the second 'e' can neither continue the exponent nor start a value.
TEST(number_reader, exponent_without_digits) {
    run_all({
        ends("letter then blank", "1.5e 2", {b(1.5f), b(2.0f)}),
        {"letter and sign then a letter", "1.5e+x", {{1, {b(1.5f)}, false, 'x', 1, 6}}},
        ends("letter and sign at end", "1.5e-", {b(1.5f)}),
        ends("letter at end", "-2E", {b(-2.0f)}),
        ends("letter and sign then blank", "1.5E+ 7", {b(1.5f), b(7.0f)}),
        ends("sign after the exponent sign", "1e+-2", {b(1.0f), b(-2.0f)}),
        {"second exponent letter", "2e5e3", {{1, {b(200000.0f)}, false, 'e'}}},
    });
}

// A value ends at the first character that cannot continue it, and that character may start the
// next value without a separator. "1.2.3" reads as 1.2 and .3, because a number takes only one
// point.
TEST(number_reader, joined_values) {
    run_all({
        ends("minus", "1-2", {b(1.0f), b(-2.0f)}),
        ends("plus", "1+2", {b(1.0f), b(2.0f)}),
        ends("second point", "1.2.3", {0x3F99999A, 0x3E99999A}),
        ends("exponent then minus", "1.5e-2-3", {0x3C75C28F, b(-3.0f)}),
        ends("points", "-.5.5.5", {b(-0.5f), b(0.5f), b(0.5f)}),
    });
}

// A carriage return separates nothing: it is dropped as if it were not in the text. "1.5\r2.5" is
// therefore read as "1.52.5", giving 1.52 and 0.5. Columns leave it out too, so in "3\r7.5 y" the
// 'y' is at column 6.
TEST(number_reader, separators) {
    run_all({
        ends("blank tab line feed", "1 2\t3\n4", {b(1.0f), b(2.0f), b(3.0f), b(4.0f)}),
        ends("CR LF, VT, FF", "1\r\n2\v3\f4", {b(1.0f), b(2.0f), b(3.0f), b(4.0f)}),
        ends("runs of white space", " \t\n1 \r\n\v\f \t2\n\n", {b(1.0f), b(2.0f)}),
        ends("carriage return joins texts", "1.5\r2.5", {0x3FC28F5C, b(0.5f)}),
        ends("carriage returns inside a number", "1\r\r\r\r2.\r5", {b(12.5f)}),
        ends("carriage return before the sign", "1\r-2", {b(1.0f), b(-2.0f)}),
        {"position counts no carriage return",
         "1\r\n2\r\n3\r7.5 y",
         {{3, {b(1.0f), b(2.0f), b(37.5f)}, false, 'y', 3, 6}}},
    });
}

// Byte 0x1A ends the input wherever it stands, even inside a number: "1.5", the byte and "7" read
// as 1.5, not 1.57. The literals are split after \x1a because a hex escape would otherwise take in
// the digits that follow it.
TEST(number_reader, end_of_file_byte) {
    run_all({
        {"at the start",
         "\x1a"
         "1 2 3",
         {{-1, {}, true}, {-1, {}, true}}},
        ends("inside a number",
             "1.5\x1a"
             "7",
             {b(1.5f)}),
        ends("inside the exponent",
             "2e1\x1a"
             "5",
             {b(20.0f)}),
        ends("between values", "1 2\x1a 3 4", {b(1.0f), b(2.0f)}),
        ends("after white space", "1 \x1a\n", {b(1.0f)}),
        {"after a sign",
         "-\x1a"
         "5",
         {{0, {}, true}}},
        ends("after a word",
             "+INF\x1a"
             "7",
             {inf}),
        ends("after a carriage return",
             "1\r\x1a"
             "2",
             {b(1.0f)}),
        {"only white space before it",
         " \n\x1a"
         "5",
         {{-1, {}, true}}},
    });
}

// Repeating the read checks that the end is lasting: -1 and the indicator come back the same way
// the second time.
TEST(number_reader, empty_input) {
    run_all({
        {"nothing", "", {{-1, {}, true}, {-1, {}, true}}},
        {"white space only", "  \n\t\v\f\r\n ", {{-1, {}, true}, {-1, {}, true}}},
        {"carriage return only", "\r", {{-1, {}, true}}},
    });
}

// A zero mantissa decides the result before the exponent limit does, so "0e4933" is zero and not
// infinity. The sign is kept in each case.
TEST(number_reader, zeros) {
    run_all({
        ends("negative zero", "-0 -0.000 -.0e5", {nzero, nzero, nzero}),
        ends("positive zero", "0 +0. 0.0e-7", {0, 0, 0}),
        ends("huge exponent part", "0e99999 -0e99999 0e4933 -0.000e-4933", {0, nzero, 0, nzero}),
    });
}

// Digits count from the first non-zero one, and those after the 18th are cut, not rounded. The
// working value is then rounded to 64 bits and after that to 24. "16777217.0000000001" has exactly
// 18 digits, lies above the tie and rounds up to 16777218. With one more zero the final 1 is lost,
// and the tie goes to 16777216.
TEST(number_reader, significant_digits) {
    run_all({
        // 1 + 2^-24 lies halfway; the 19th digit would put the text above it.
        ends("19th digit dropped", "1.000000059604644779", {0x3F800000}),
        ends("18 digits above the halfway point", "1.00000005960464478", {0x3F800001}),
        ends("exact tie, ties to even", "16777217 16777219", {0x4B800000, 0x4B800002}),
        ends("10th decimal breaks the tie", "16777217.0000000001", {0x4B800001}),
        ends("11th decimal dropped", "16777217.00000000001", {0x4B800000}),
        ends("integer digits dropped", "73791396331581865999", {0x608001F6}),
        ends("many leading zeros", "0000000000000000000000000000001.5", {b(1.5f)}),
        ends("long fraction", "0." + std::string(44, '0') + "1e45", {b(1.0f)}),
        // Within half a unit of 53 bits of a single-precision tie, not on it.
        ends("16 digits beside a tie", "18.77647113800049 4.196024656295776",
             {0x41963637, 0x408645D5}),
        // Just above a 64-bit tie whose lower neighbour is a single-precision
        // tie: the bits beyond the 64th decide, at every scale.
        ends("just past a 64-bit tie",
             "3.51816054067199957e-9 7.42473480808154646e-21 3.06663306051790770e-37 "
             "2.43428796799914767e+30 8.40011797620749189e-39",
             {0x3171C423, 0x1E0C3FD1, 0x02D0B449, 0x71F5CCDF, 0x005B781D}),
        // 64-bit ties (ties to even) that land on a single-precision tie.
        ends("tie at 64 bits, then at 24 bits", "737871214303730729e2 737871302264660951e2",
             {0x60800010, 0x60800012}),
    });
}

// From 2^127 up the narrowing cuts toward zero, so infinity begins only at 2^128. "1.70142784e38"
// lies about 78.9 steps of 2^104 above 2^127 and gives 78 (0x4E), where rounding would give 0x4F.
// "170161546999711298e21" is just under step 1004, but the 64-bit rounding lifts it onto that step
// before the cut, hence 0x3EC.
TEST(number_reader, top_of_range) {
    run_all({
        ends("largest finite value", "3.4028235e38 3.4028236e38", {0x7F7FFFFF, 0x7F7FFFFF}),
        ends("just below 2^128", "3.40282366920938463e38 340282366920938463463374607431768211455",
             {0x7F7FFFFF, 0x7F7FFFFF}),
        ends("2^128 and above", "3.40282366920938464e38 3.5e38 -1e39", {inf, inf, ninf}),
        ends("cut toward zero above 2^127", "1.70142784e38 -1.70142784e38",
             {0x7F00004E, 0xFF00004E}),
        ends("64-bit rounding before the cut", "170161546999711298e21", {0x7F0003EC}),
        ends("below 2^127 rounds to it", "1.7014118346046923e38", {0x7F000000}),
    });
}

TEST(number_reader, bottom_of_range) {
    run_all({
        ends("denormal", "1e-40 -1e-40", {0x000116C2, 0x800116C2}),
        ends("smallest normal", "1.17549435e-38 1.1754942e-38", {0x00800000, 0x007FFFFF}),
        ends("between 2^-150 and 2^-149", "1e-45 -1e-45 1.4e-45", {0, nzero, 0}),
        ends("just above 2^-149", "1.4013e-45 1.40129846432481708e-45", {0x00000001, 0x00000001}),
        // The full expansion of 2^-149 is cut to 18 digits, below 2^-149.
        ends("2^-149 spelled out",
             "1.4012984643248170709237295832899161312802619418765157717570682838"
             "8979108268586060148663818836212158203125e-45",
             {0}),
        ends("nearest to 1.5 * 2^-149", "2.1e-45 2.11e-45", {0x00000001, 0x00000002}),
    });
}

// The limit of 4932 applies to the exponent part as written, not to the size of the number.
// "0.0001e4933" is infinity although its point is shifted, while 4932 itself is still accepted and
// the value then decides.
TEST(number_reader, exponent_limits) {
    // The first non-zero digit stands at decimal place 4961, so the value is 10^(4932-4961) =
    // 1e-29, well inside single precision.
    std::string tiny = "0." + std::string(4960, '0') + "1e4932";
    // A 1 with 4950 zeros, scaled by 10^-4932, is 1e18. Both the digit count and the exponent have
    // to be carried in full before they cancel.
    std::string large = "1" + std::string(4950, '0') + "e-4932";
    // Within range by value (1e32, 1e-33), but the exponent part is past the limit.
    std::string over = "0." + std::string(4900, '0') + "1e4933";
    std::string under = "1" + std::string(4900, '0') + "e-4933";
    run_all({
        ends("too large", "1e5000 1e40000 2e4932 1e4932 -1e5000", {inf, inf, inf, inf, ninf}),
        ends("too small", "1e-5000 1e-40000 1e-4932 -1e-5000", {0, 0, 0, nzero}),
        ends("limit on the exponent part", "0.0001e4933 -0.1e4933 10000e-4933", {inf, ninf, 0}),
        ends("very long exponent part",
             "1e99999999999999999999999999 -1e-99999999999999999999999999", {inf, nzero}),
        ends("exponent part with leading zeros",
             "1.5e00000000000000000000000000000000002 1e-000000000000000000000000000045",
             {b(150.0f), 0}),
        ends("point far from the digits", tiny + " " + large, {0x0F4AD2F8, 0x5D5E0B6B}),
        ends("limit on the exponent part as written", over + " -" + under, {inf, nzero}),
    });
}

// Records of 24 values k + 0.25, k = base ... base + 23, between the
// values the separator sep.
std::string record(int base, const std::string& sep = " ") {
    std::string text;
    // The separator stands only between values, so each case chooses what follows the last one.
    // record(0) starts "0.25 1.25" and ends in "23.25".
    for (int i = 0; i < 24; ++i) text += (i ? sep : "") + std::to_string(base + i) + ".25";
    return text;
}

std::vector<bits> values(int base) {
    std::vector<bits> v;
    // Adding a quarter is exact as long as the whole part is below 2^22, since the fraction takes
    // two of the 24 significant bits. The expected bits therefore involve no rounding.
    for (int i = 0; i < 24; ++i) v.push_back(b(static_cast<float>(base + i) + 0.25f));
    return v;
}

// A complete record. The indicator is a parameter because it depends on what follows the 24th
// value, not on the values.
read_expect full(int base, bool eof) { return {24, values(base), eof}; }

// A number ending in a digit is finished only by looking at what comes next. A line feed there
// ends it with the indicator clear, and the following read returns -1. Without one the look-ahead
// meets the end, and the indicator is set together with the full record. A lone final carriage
// return is dropped and so acts like no line end.
TEST(record_read, records_with_line_ends) {
    run_all({
        {"final line end",
         record(0) + "\n" + record(100) + "\n" + record(200) + "\n",
         {full(0, false), full(100, false), full(200, false), {-1, {}, true}}},
        {"no final line end",
         record(0) + "\n" + record(100) + "\n" + record(200),
         {full(0, false), full(100, false), full(200, true)}},
        {"final CR LF", record(0) + "\r\n", {full(0, false), {-1, {}, true}}},
        {"final CR alone is removed", record(0) + "\r", {full(0, true)}},
        {"white space after the last record",
         record(0) + "\n \t\n",
         {full(0, false), {-1, {}, true}}},
    });
}

// Records are divided by counting 24 values, not by lines: a record may spread over many lines,
// and a second one may start on the line where the first ends.
TEST(record_read, layout_does_not_matter) {
    run_all({
        {"one value a line", record(0, "\r\n") + "\r\n", {full(0, false), {-1, {}, true}}},
        {"two records on a line",
         record(0, "\t") + " " + record(50, "  ") + "\n",
         {full(0, false), full(50, false), {-1, {}, true}}},
        {"mixed separators", record(0, " \t\r\n\v\f ") + "\n", {full(0, false), {-1, {}, true}}},
    });
}

TEST(record_read, end_of_input_after_the_24th_value) {
    // The cut comes just after the last blank, which is kept, so the text added by a case is a
    // 24th value of its own and does not join the 23rd.
    std::string head = record(0).substr(0, record(0).rfind(' ') + 1);  // 23 values
    std::vector<bits> v = values(0);
    // Overwrites only the last element of the shared v and returns a copy of it, so one call
    // leaves nothing behind that the next does not replace.
    auto last = [&](bits x) {
        v.back() = x;
        return v;
    };
    // The words need no look-ahead, so the indicator stays clear and the next read returns -1.
    // After "5.", "1.5e" or "1.5e-" a digit could still follow, so the reader looks further and
    // sets the indicator with the record.
    run_all({
        {"word last, nothing after", head + "+INF", {{24, last(inf), false}, {-1, {}, true}}},
        {"NAN last, nothing after", head + "-NAN", {{24, last(nqnan), false}, {-1, {}, true}}},
        {"exponent letter last", head + "1.5e", {{24, last(b(1.5f)), true}}},
        {"exponent sign last", head + "1.5e-", {{24, last(b(1.5f)), true}}},
        {"point last", head + "5.", {{24, last(b(5.0f)), true}}},
        {"end-of-file byte right after",
         head + "5\x1a\n" + record(0) + "\n",
         {{24, last(b(5.0f)), true}}},
    });
}

// The read stops at 24 values without judging the character after them. That character is left for
// the next read, which either stops on it with 0 or takes it as the start of a new value: "-7"
// gives a record of one value.
TEST(record_read, what_follows_the_24th_value) {
    run_all({
        {"a stop", record(0) + "x", {{24, values(0), false, 'x'}, {0, {}, false, 'x'}}},
        {"a joined value", record(0) + "-7", {{24, values(0), false, '-'}, {1, {b(-7.0f)}, true}}},
        {"a joined point", record(0) + ".5\n", {{24, values(0), false, '.'}, {1, {b(0.5f)}, true}}},
    });
}

// A record cut short returns the count it reached. The indicator tells the two reasons apart: set
// when the input ran out, clear when an unreadable character such as '?' stopped the read.
TEST(record_read, short_last_record) {
    run_all({
        {"values then the end",
         record(0) + "\n1 2 3 4 5",
         {full(0, false), {5, {b(1.0f), b(2.0f), b(3.0f), b(4.0f), b(5.0f)}, true}}},
        {"values then white space",
         record(0) + "\n1 2 3\n",
         {full(0, false), {3, {b(1.0f), b(2.0f), b(3.0f)}, true}}},
        {"values then a stop",
         record(0) + "\n1 2 ?",
         {full(0, false), {2, {b(1.0f), b(2.0f)}, false, '?'}}},
    });
}

// Complete records before the byte are unaffected, and the full record after it is never
// delivered. Inside a record the number in progress still counts: "12" is stored as the third
// value, and the "5" behind the byte does not extend it.
TEST(record_read, end_of_file_byte_between_records) {
    run_all({
        {"after a line end",
         record(0) + "\n\x1a" + record(100) + "\n",
         {full(0, false), {-1, {}, true}}},
        {"inside the second record",
         record(0) + "\n1 2 12\x1a"
                     "5 6\n",
         {full(0, false), {3, {b(1.0f), b(2.0f), b(12.0f)}, true}}},
    });
}

}  // namespace
