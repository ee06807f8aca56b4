/*
 * Judges from a file's first bytes whether it holds TRIANGLE records. The start is read once into
 * a local buffer, the first line that is not blank is cut out and split at blanks, and each word
 * must pass as a number. A match is then dropped if the file's size fits a binary STL, whose free
 * header text could look like such a line.
 */
#include "triangle_file_mark.h"

#include <cstdint>

#include "platform.h"
#include "triangle_record.h"

namespace quorvel {

namespace {

bool is_blank(char c) noexcept { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }
bool is_line_end(char c) noexcept { return c == '\n' || c == '\r'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

// Whether the whole of `word` is one number.
bool is_number(std::string_view word) noexcept {
    std::size_t i = 0;
    const bool signed_ = !word.empty() && (word[0] == '+' || word[0] == '-');
    i += signed_ ? 1 : 0;
    const std::string_view rest = word.substr(i);
    // Without a sign, INF and NAN fall through to the digit scan and are refused there.
    if (signed_ && (rest == "INF" || rest == "NAN")) return true;
    bool digits = false;
    bool point = false;
    for (; i < word.size(); ++i) {
        if (is_digit(word[i]))
            digits = true;
        else if (word[i] == '.' && !point)
            point = true;
        else
            break;
    }
    // Refuses "." and "+.", while "5." and ".5" pass.
    if (!digits) return false;
    if (i < word.size() && (word[i] == 'e' || word[i] == 'E')) {
        ++i;
        if (i < word.size() && (word[i] == '+' || word[i] == '-')) ++i;
        while (i < word.size() && is_digit(word[i])) ++i;
    }
    // Leftover text fails the word, as in "1.2.3", but "1e" passes because exponent digits are not
    // required.
    return i == word.size();
}

// Whether `line` is exactly the values of one record, apart.
bool one_record(std::string_view line) noexcept {
    std::size_t numbers = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_blank(line[i])) ++i;
        const std::size_t first = i;
        while (i < line.size() && !is_blank(line[i])) ++i;
        if (i == first) break;
        if (!is_number(line.substr(first, i - first)) || ++numbers > record_values) return false;
    }
    return numbers == record_values;
}

// The size of a binary STL file whose header gives its count.
bool binary_stl_size(std::string_view start, std::uint64_t size) noexcept {
    constexpr std::size_t header = 80;
    if (start.size() < header + 4) return false;
    // Built from the highest byte down: bytes 2, 1, 0, 0 give 258, so a size of 84 + 258 * 50 =
    // 12984 matches. In 64 bits the product cannot wrap.
    std::uint64_t count = 0;
    for (std::size_t i = 4; i-- > 0;)
        count = count << 8 | static_cast<unsigned char>(start[header + i]);
    return size == header + 4 + count * 50;
}

}  // namespace

bool starts_like_triangle_file(std::string_view start, bool whole) noexcept {
    std::size_t i = 0;
    for (;;) {
        while (i < start.size() && is_blank(start[i])) ++i;
        if (i == start.size()) return false;
        if (!is_line_end(start[i])) break;
        ++i;
    }
    std::size_t end = i;
    while (end < start.size() && !is_line_end(start[end])) ++end;
    // The unread rest of a cut line could hold more numbers.
    if (end == start.size() && !whole) return false;
    return one_record(start.substr(i, end - i));
}

bool holds_triangle_records(const char* path) noexcept {
    char start[triangle_mark_bytes];
    std::uint64_t size = 0;
    const long n = platform::read_file_start(path, start, sizeof start, size);
    if (n <= 0) return false;
    const std::string_view text(start, static_cast<std::size_t>(n));
    // A file of exactly 4096 bytes fills the buffer, so only its size shows that it was read
    // whole.
    const bool whole =
        static_cast<std::size_t>(n) < sizeof start || static_cast<std::uint64_t>(n) == size;
    return starts_like_triangle_file(text, whole) && !binary_stl_size(text, size);
}

}  // namespace quorvel
