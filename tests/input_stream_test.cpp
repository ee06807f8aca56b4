// The character stream under the record read: the text rules of the file
// (carriage returns removed, Ctrl-Z ends the input), the end-of-file
// indicator, positions for messages, reading a real file descriptor, and
// gzip-compressed input (compressed here with zlib's deflate; the text put
// in is what must come out).
#include <gtest/gtest.h>
#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <thread>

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

// ---- gzip input ----------------------------------------------------------------

// One gzip member holding text, as the gzip tool would write it.
std::string gzip_member(const std::string& text, int level = 6) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

constexpr std::size_t gzip_chunks[] = {1, 2, 3, 7, 64, 4096, 65536};

std::string numbers_text(int lines) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += std::to_string(i * 7919 % 100003) + " 0.5e-3\r\n";
    return text;
}

std::string without_carriage_returns(const std::string& text) {
    std::string plain;
    for (char c : text)
        if (c != '\r') plain += c;
    return plain;
}

// The text rules apply to the decompressed text, in every block size of
// the compressed input and of the text.
TEST_P(text_rules, same_characters_from_gzip) {
    const text_case& t = GetParam();
    const std::string packed = gzip_member(t.raw);
    for (std::size_t chunk : gzip_chunks) {
        input_stream in(packed.data(), packed.size(), chunk);
        EXPECT_EQ(drain(in), t.delivered) << "chunk " << chunk;
        EXPECT_TRUE(in.eof()) << "chunk " << chunk;
        EXPECT_EQ(in.error(), 0) << in.error_text();
    }
}

// Several members, an empty one among them, read as one text, as zcat
// does; stored, fast and best compression alike. Zero bytes after the
// last member are padding.
TEST(gzip_input, every_member_in_turn) {
    const std::string a = numbers_text(3000);
    const std::string b = "1 2\r\n3";
    const std::string c = numbers_text(40);
    const std::string members =
        gzip_member(a, 0) + gzip_member("") + gzip_member(b, 1) + gzip_member(c, 9);
    for (const std::string& packed : {members, members + std::string(100, '\0')})
        for (std::size_t chunk : gzip_chunks) {
            input_stream in(packed.data(), packed.size(), chunk);
            EXPECT_EQ(drain(in), without_carriage_returns(a + b + c)) << "chunk " << chunk;
            EXPECT_TRUE(in.eof());
            EXPECT_EQ(in.error(), 0) << in.error_text();
        }
}

// Line and column are those of the decompressed text.
TEST(gzip_input, positions_of_the_text) {
    const std::string text = numbers_text(20000) + "a";
    const std::string packed = gzip_member(text);
    for (std::size_t chunk : {3U, 4096U, 65536U}) {
        input_stream plain(text.data(), text.size(), chunk);
        input_stream gzip(packed.data(), packed.size(), chunk);
        while (plain.get() != 'a') {
        }
        while (gzip.get() != 'a') {
        }
        EXPECT_EQ(gzip.where().line, 20001U) << "chunk " << chunk;
        EXPECT_EQ(gzip.where().line, plain.where().line);
        EXPECT_EQ(gzip.where().column, plain.where().column);
    }
}

// A magic byte alone, or followed by another byte than the second one, is
// plain text.
TEST(gzip_input, only_both_magic_bytes_mean_gzip) {
    for (const std::string& text : {std::string("\x1f"), std::string("\x1f\x8a 1"),
                                    std::string("\x8b\x1f"), std::string("1\x1f\x8b")})
        for (std::size_t chunk : {1U, 65536U}) {
            input_stream in(text.data(), text.size(), chunk);
            EXPECT_EQ(drain(in), text) << "chunk " << chunk;
            EXPECT_EQ(in.error(), 0);
        }
}

// Reads text from packed until the stream ends; it must end with the
// damage error, after a beginning of text, never at the end of the file.
void expect_damaged(const std::string& packed, const std::string& text, const char* why,
                    const std::string& name) {
    for (std::size_t chunk : {1U, 7U, 65536U}) {
        input_stream in(packed.data(), packed.size(), chunk);
        const std::string got = drain(in);
        EXPECT_EQ(in.error(), input_stream::damaged_data) << name << ", chunk " << chunk;
        EXPECT_FALSE(in.eof()) << name;
        EXPECT_EQ(without_carriage_returns(text).compare(0, got.size(), got), 0)
            << name << ": text not the beginning";
        EXPECT_EQ(std::string(in.error_text()), std::string("compressed data is damaged: ") + why)
            << name << ", chunk " << chunk;
        EXPECT_EQ(in.get(), input_stream::end) << name;  // no retry
    }
}

// Every cut of a member, from its second byte to its last, is found.
TEST(gzip_input, every_cut_is_damage) {
    const std::string text = numbers_text(30);
    const std::string packed = gzip_member(text);
    for (std::size_t size = 2; size < packed.size(); ++size)
        expect_damaged(packed.substr(0, size), text, "unexpected end of file",
                       "cut at " + std::to_string(size));
    // A cut in a later member too.
    const std::string two = packed + packed;
    expect_damaged(two.substr(0, two.size() - 3), text + text, "unexpected end of file",
                   "second member cut");
}

TEST(gzip_input, damage_that_zlib_finds) {
    const std::string text = numbers_text(200);
    const std::string packed = gzip_member(text);
    struct change {
        const char* name;
        std::size_t at;  // from the start, or from the end when from_end
        bool from_end;
        int flip;  // bits xored into the byte
        int set;   // then set in it
        const char* why;
    };
    const change changes[] = {
        {"method", 2, false, 1, 0, "unknown compression method"},
        {"first block type 3", 10, false, 0, 6, "invalid block type"},
        {"CRC-32", 8, true, 1, 0, "incorrect data check"},
        {"length", 1, true, 1, 0, "incorrect length check"},
    };
    for (const change& c : changes) {
        std::string damaged = packed;
        char& byte = damaged[c.from_end ? damaged.size() - c.at : c.at];
        byte = static_cast<char>((byte ^ c.flip) | c.set);
        expect_damaged(damaged, text, c.why, c.name);
    }
    expect_damaged(packed + "garbage", text, "trailing garbage", "text after the member");
    expect_damaged(packed + std::string(5, '\0') + "x", text, "trailing garbage",
                   "text after padding");
    std::string second = packed;
    second[1] = 'x';
    expect_damaged(packed + second, text + text, "incorrect header check", "second magic");
}

// A pipe fed slowly, in pieces, with several members: every block of text
// as it comes.
TEST(gzip_input, reads_a_pipe_in_blocks) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string a = numbers_text(50000);
    const std::string b = numbers_text(7);
    const std::string packed = gzip_member(a) + gzip_member(b);
    std::thread writer([&] {
        for (std::size_t at = 0; at < packed.size(); at += 1000) {
            const std::size_t n = std::min<std::size_t>(1000, packed.size() - at);
            EXPECT_EQ(::write(fds[1], packed.data() + at, n), static_cast<ssize_t>(n));
        }
        ::close(fds[1]);
    });
    input_stream in(fds[0]);
    EXPECT_EQ(drain(in), without_carriage_returns(a + b));
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.error(), 0);
    writer.join();
    ::close(fds[0]);
}

}  // namespace
