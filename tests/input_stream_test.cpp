// The character stream under the record read: the text rules of the file
// (carriage returns removed, Ctrl-Z ends the input), the end-of-file
// indicator, positions for messages, and reading a real file descriptor.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "input_stream.h"

using namespace quorvel;

namespace {

std::string drain(input_stream& in) {
    std::string s;
    for (int c = in.get(); c != input_stream::end; c = in.get()) s += static_cast<char>(c);
    return s;
}

struct text_case {
    const char* name;
    std::string raw;
    std::string delivered;
};

void PrintTo(const text_case& t, std::ostream* os) { *os << t.name; }

const text_case text_cases[] = {
    {"empty", "", ""},
    {"crlf_line_ends", "1 2\r\n3\r\n", "1 2\n3\n"},
    {"lone_carriage_return", "1.5\r2.5", "1.52.5"},
    {"carriage_returns_only", "\r\r\r", ""},
    {"carriage_returns_before_text", "\r\r\r1", "1"},
    {"ctrl_z_ends_the_input",
     "12\x1a"
     "34\r\n5",
     "12"},
    {"ctrl_z_alone", "\x1a", ""},
    {"ctrl_z_between_carriage_returns", "1\r\x1a\r2", "1"},
    {"nul_and_high_bytes_kept", std::string("a\0b\xff", 4), std::string("a\0b\xff", 4)},
};

class text_rules : public ::testing::TestWithParam<text_case> {};

TEST_P(text_rules, same_characters_for_every_block_size) {
    const text_case& t = GetParam();
    for (std::size_t chunk : {1u, 2u, 3u, 7u, 64u, 65536u}) {
        input_stream in(t.raw.data(), t.raw.size(), chunk);
        EXPECT_EQ(drain(in), t.delivered) << "chunk " << chunk;
        EXPECT_TRUE(in.eof());
        EXPECT_EQ(in.error(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(cases, text_rules, ::testing::ValuesIn(text_cases),
                         [](const ::testing::TestParamInfo<text_case>& p) {
                             return std::string(p.param.name);
                         });

TEST(input_stream, end_of_file_indicator_stays_set) {
    const std::string text = "ab";
    input_stream in(text.data(), text.size(), 1);
    EXPECT_EQ(in.get(), 'a');
    EXPECT_EQ(in.get(), 'b');
    EXPECT_FALSE(in.eof());
    EXPECT_EQ(in.get(), input_stream::end);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.get(), input_stream::end);
    EXPECT_TRUE(in.eof());
}

TEST(input_stream, unget_across_a_block_boundary) {
    const std::string text = "xyz";
    input_stream in(text.data(), text.size(), 1);
    EXPECT_EQ(in.get(), 'x');
    EXPECT_EQ(in.get(), 'y');  // first character of the second block
    in.unget();
    EXPECT_EQ(in.get(), 'y');
    EXPECT_EQ(in.get(), 'z');
}

TEST(input_stream, positions_count_lines_and_columns_across_blocks) {
    const std::string text = "ab\r\ncd\nefg";
    for (std::size_t chunk : {1u, 3u, 4096u}) {
        input_stream in(text.data(), text.size(), chunk);
        EXPECT_EQ(in.where().line, 1u);
        EXPECT_EQ(in.where().column, 1u);
        while (in.get() != 'f') {
        }
        EXPECT_EQ(in.where().line, 3u) << "chunk " << chunk;
        EXPECT_EQ(in.where().column, 3u) << "chunk " << chunk;  // before 'g'
    }
}

TEST(input_stream, reads_a_file_descriptor_in_blocks) {
    char path[] = "/tmp/quorvel-stream-XXXXXX";
    const int fd = ::mkstemp(path);
    ASSERT_GE(fd, 0);
    std::string text;
    for (int i = 0; i < 50000; ++i) text += std::to_string(i) + "\r\n";
    ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    input_stream in(fd);
    std::string expected;
    for (char c : text)
        if (c != '\r') expected += c;
    EXPECT_EQ(drain(in), expected);
    EXPECT_TRUE(in.eof());
    ::close(fd);
    ::unlink(path);
}

TEST(input_stream, a_read_error_ends_without_the_indicator) {
    const int fd = ::open("/", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    input_stream in(fd);
    EXPECT_EQ(in.get(), input_stream::end);
    EXPECT_EQ(in.get(), input_stream::end);  // no retry, no hang
    EXPECT_NE(in.error(), 0);
    EXPECT_FALSE(in.eof());
    ::close(fd);
}

}  // namespace
