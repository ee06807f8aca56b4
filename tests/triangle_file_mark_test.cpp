// Telling a TRIANGLE file by its first line: every output format's own
// first line is not taken for one, a line of 24 numbers is, wherever the
// blank lines, blanks and line ends fall.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include "triangle_file_mark.h"

using namespace quorvel;

namespace {

const std::string record_line =
    "0.5 -1.25e-3 2 3 4 5 6 7 8 -0.6 0.8 0 +INF -NAN 0 1 0 0 .25 5. 0 1E+2 1e 0";

// A binary STL file: its 80-byte header, the count, and 50 bytes a triangle.
std::string binary_stl(const std::string& header, std::uint32_t count) {
    std::string file = header;
    file.resize(80, ' ');
    for (int i = 0; i < 4; ++i) file += static_cast<char>(count >> (8 * i) & 0xff);
    file += std::string(50 * std::size_t{count}, '\0');
    return file;
}

struct mark_case {
    const char* name;
    std::string start;
    bool triangle_file;
};

void PrintTo(const mark_case& t, std::ostream* os) { *os << t.name; }

const mark_case mark_cases[] = {
    {"record_line_lf", record_line + "\n" + record_line + "\n", true},
    {"record_line_crlf", record_line + "\r\n", true},
    {"record_line_cr_alone", record_line + "\r" + record_line + "\r", true},
    {"record_line_without_line_end", record_line, true},
    {"after_blank_lines", "\n \t\r\n\n  " + record_line + " \t\n", true},
    {"tabs_between_numbers",
     "1\t2\t3\t4\t5\t6\t7\t8\t9\t10\t11\t12\t13\t14\t15\t16\t17\t18\t19\t20\t21\t"
     "22\t23\t24\n",
     true},
    {"23_numbers", record_line.substr(0, record_line.rfind(' ')) + "\n", false},
    {"25_numbers", record_line + " 9\n", false},
    {"word_among_numbers", "x " + record_line.substr(2) + "\n", false},
    {"numbers_run_together", "1.2.3" + record_line.substr(3) + "\n", false},
    {"record_on_the_second_line", "1 2 3\n" + record_line + "\n", false},
    {"raw_file",
     "1.000000e+00 -5.000000e-01 1.000000e-01 0.000000e+00 2.500000e+00 "
     "-3.000000e+00 1.000000e+02 1.000000e-03 1.234567e+05\r\n" +
         record_line + "\r\n",
     false},
    {"obj", "# quorvel 1.0\ns 1\nv 1 2 3\n", false},
    {"ascii_stl", "solid x\n  facet normal 0 0 1\n", false},
    {"ply", "ply\nformat binary_little_endian 1.0\n", false},
    {"gltf_json", "{\"asset\":{\"version\":\"2.0\"}}", false},
    {"glb", std::string("glTF\x02\0\0\0\x40\0\0\0", 12) + "{\"asset\"", false},
    {"binary_stl_header_of_text", binary_stl("quorvel binary STL", 3), false},
    {"empty", "", false},
    {"blank_lines_only", "\n\n  \n", false},
};

class first_line : public ::testing::TestWithParam<mark_case> {};

TEST_P(first_line, tells_a_triangle_file) {
    const mark_case& t = GetParam();
    EXPECT_EQ(starts_like_triangle_file(t.start, true), t.triangle_file);
}

// Through the file: also a binary STL whose header holds a record's
// numbers and a line end, which the size of the file gives away.
TEST_P(first_line, tells_a_triangle_file_on_disk) {
    const mark_case& t = GetParam();
    const std::string path =
        (std::filesystem::temp_directory_path() / ("quorvel-mark-" + std::string(t.name))).string();
    std::ofstream(path, std::ios::binary) << t.start;
    EXPECT_EQ(holds_triangle_records(path.c_str()), t.triangle_file);
    std::remove(path.c_str());
}

INSTANTIATE_TEST_SUITE_P(cases, first_line, ::testing::ValuesIn(mark_cases),
                         [](const ::testing::TestParamInfo<mark_case>& p) {
                             return std::string(p.param.name);
                         });

TEST(first_line_of_a_file, binary_stl_with_a_record_for_its_header_is_no_triangle_file) {
    std::string header;
    for (int i = 1; i <= 24; ++i) header += std::to_string(i) + " ";
    header.resize(78, ' ');
    header += "\r\n";
    ASSERT_TRUE(starts_like_triangle_file(header, false));
    const std::string path =
        (std::filesystem::temp_directory_path() / "quorvel-mark-stl-record-header").string();
    for (const std::uint32_t count : {0U, 1U, 100U}) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << binary_stl(header, count);
        EXPECT_FALSE(holds_triangle_records(path.c_str())) << count;
    }
    std::remove(path.c_str());
}

// Only the start of the file is read: a first line that does not end
// there is not taken for a record.
TEST(first_line_of_a_file, only_a_bounded_start_is_looked_at) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "quorvel-mark-bounded").string();
    const std::string long_blank(triangle_mark_bytes, ' ');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << long_blank + record_line + "\n";
    EXPECT_FALSE(holds_triangle_records(path.c_str()));
    std::ofstream(path, std::ios::binary | std::ios::trunc) << record_line + "\n" + long_blank;
    EXPECT_TRUE(holds_triangle_records(path.c_str()));
    std::remove(path.c_str());
    EXPECT_FALSE(starts_like_triangle_file(record_line, false));
}

TEST(first_line_of_a_file, only_regular_files_are_looked_at) {
    EXPECT_FALSE(holds_triangle_records("/nonexistent/quorvel.tri"));
    EXPECT_FALSE(holds_triangle_records("/dev/null"));
    EXPECT_FALSE(holds_triangle_records(std::filesystem::temp_directory_path().c_str()));
}

}  // namespace
