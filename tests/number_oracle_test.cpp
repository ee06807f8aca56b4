// The record read against an independent reference over a large set of
// number texts: random ones, and ones built to sit on the edges of the
// conversion (ties at the 24th and the 64th significant bit, the cut above
// 2^127, the bottom of the denormals, the limit on the exponent part, long
// mantissas). The texts are laid out 24 to a record with mixed white space
// and read back through a memory stream.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "input_stream.h"
#include "oracle.h"
#include "triangle_input.h"

using namespace quorvel;

namespace {

constexpr std::size_t record_count = 42000;  // 1,008,000 texts

__extension__ typedef unsigned __int128 u128;

// splitmix64: fixed seed, same texts on every run and platform.
std::uint64_t rng_state = 0x51C0FFEEu;

std::uint64_t rng() {
    std::uint64_t z = (rng_state += 0x9E3779B97F4A7C15u);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
    return z ^ (z >> 31);
}

std::uint64_t below(std::uint64_t n) { return rng() % n; }
bool chance(std::uint64_t percent) { return below(100) < percent; }

// A decimal value: digits with the first at place 10^exp.
struct decimal {
    std::string digits;
    std::int64_t exp = 0;
};

// The value printed by the C library with n significant digits.
decimal printed(long double v, int n) {
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*Le", n - 1, v);
    std::string s = buf;
    std::size_t e = s.find('e');
    decimal d{s.substr(0, 1) + s.substr(2, e > 2 ? e - 2 : 0), std::stoll(s.substr(e + 1))};
    if (d.digits.size() > static_cast<std::size_t>(n)) d.digits.resize(static_cast<std::size_t>(n));
    return d;
}

// One unit up in the last digit.
void bump(decimal& d) {
    for (std::size_t i = d.digits.size(); i-- > 0;) {
        if (d.digits[i] != '9') {
            ++d.digits[i];
            return;
        }
        d.digits[i] = '0';
    }
    d.digits.insert(d.digits.begin(), '1');
    ++d.exp;
}

std::string random_digits(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('0' + below(10));
    if (s[0] == '0') s[0] = static_cast<char>('1' + below(9));
    return s;
}

std::size_t leading_zeros() {
    std::uint64_t r = below(1000);
    if (r < 700) return 0;
    if (r < 980) return 1 + below(4);
    if (r < 998) return 10 + below(40);
    return 1000 + below(4000);
}

std::string exponent_text(std::int64_t x) {
    std::string t = chance(50) ? "e" : "E";
    if (x < 0)
        t += '-';
    else if (chance(30))
        t += '+';
    if (chance(5)) t += std::string(1 + below(30), '0');
    return t + std::to_string(x < 0 ? -x : x);
}

// A text for the value: the point anywhere, leading and trailing zeros,
// the exponent part adjusted to match.
std::string spell(bool negative, const decimal& d) {
    std::string text = negative ? "-" : (chance(20) ? "+" : "");
    std::size_t lead = leading_zeros();
    std::string all =
        std::string(lead, '0') + d.digits + std::string(chance(10) ? below(8) : 0, '0');
    std::size_t point = below(all.size() + 1);
    text += all.substr(0, point);
    if (point < all.size() || chance(30)) text += '.';
    text += all.substr(point);
    auto x = d.exp - (static_cast<std::int64_t>(point) - static_cast<std::int64_t>(lead) - 1);
    if (x != 0 || chance(20)) text += exponent_text(x);
    return text;
}

float float_from(std::uint32_t b) { return std::bit_cast<float>(b); }

// A random positive finite single value, weighted toward the ends of the range.
std::uint32_t random_float_bits() {
    switch (below(4)) {
        case 0:
            return static_cast<std::uint32_t>(below(0x7F800000));
        case 1:
            return static_cast<std::uint32_t>(below(0x01000000));  // denormals, first normals
        case 2:
            return 0x7F000000u + static_cast<std::uint32_t>(below(0x00800000));  // 2^127 ... max
        default:
            return static_cast<std::uint32_t>(0x3F000000 + below(0x02000000));  // around 1
    }
}

// Cuts a long print to n digits, sometimes one unit up, sometimes leaves it
// long so that the reader has to drop digits itself.
decimal near(long double v) {
    static const int lengths[] = {9, 12, 15, 16, 16, 17, 18, 18, 18, 19, 20, 21, 25, 30, 45};
    int n = lengths[below(15)];
    if (chance(2)) n = 120;  // far more digits than the reader uses
    decimal d = printed(v, n + 4);
    if (static_cast<int>(d.digits.size()) > n) d.digits.resize(static_cast<std::size_t>(n));
    if (n <= 25 && chance(40)) bump(d);
    return d;
}

// Where single-precision rounding turns: halfway between neighbours below
// 2^127, the values themselves above it (cut), and 2^-150 at the bottom.
decimal float_edge() {
    std::uint32_t f = random_float_bits();
    long double a = float_from(f);
    if (f >= 0x7F000000u) return near(a);
    long double b = std::nextafter(float_from(f), std::numeric_limits<float>::infinity());
    return near((a + b) / 2);
}

// The same for values of everyday size (about 10^-10 to 10^16), cut to 9
// to 17 digits: texts that the double-precision route takes, at the very
// points where its result must be refused.
decimal short_edge() {
    const auto f = static_cast<std::uint32_t>(0x2F000000u + below(0x5B000000u - 0x2F000000u));
    long double a = float_from(f);
    long double b = std::nextafter(float_from(f), std::numeric_limits<float>::infinity());
    const int n = 9 + static_cast<int>(below(9));
    decimal d = printed((a + b) / 2, n);
    if (chance(50)) bump(d);
    return d;
}

decimal float_value() {
    decimal d = printed(float_from(random_float_bits()), 6 + static_cast<int>(below(20)));
    return d;
}

// A random 64-bit significand at a binary exponent in [lo, hi].
long double random_working(int lo, int hi) {
    std::uint64_t sig = rng() | (std::uint64_t{1} << 63);
    int e = lo + static_cast<int>(below(static_cast<std::uint64_t>(hi - lo + 1)));
    return std::ldexp(static_cast<long double>(sig), e - 63);
}

// Digit strings: a + b for equal lengths, then times 5, giving (a + b) / 2
// one place further down.
std::string half_sum(const std::string& a, const std::string& b) {
    std::string s(a.size() + 2, '0');
    int carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        int t = (a[i] - '0') + (b[i] - '0') + carry;
        s[i + 1] = static_cast<char>('0' + t % 10);
        carry = t / 10;
    }
    s[0] = static_cast<char>('0' + carry);
    carry = 0;
    for (std::size_t i = s.size(); i-- > 0;) {
        int t = (s[i] - '0') * 5 + carry;
        s[i] = static_cast<char>('0' + t % 10);
        carry = t / 10;
    }
    return s;
}

// Near the point halfway between two neighbouring working values.
decimal working_edge(int lo, int hi) {
    long double v = random_working(lo, hi);
    decimal a = printed(v, 28);
    decimal b = printed(std::nextafter(v, std::numeric_limits<long double>::infinity()), 28);
    if (a.exp != b.exp) return a;
    decimal m{half_sum(a.digits, b.digits), a.exp};
    int n = 18 + static_cast<int>(below(5));
    m.digits.resize(static_cast<std::size_t>(n) + 2);
    if (chance(50)) bump(m);
    return m;  // the first digit may be a zero; the place of m.digits[0] is 10^exp
}

std::uint64_t pow5(int e) {
    std::uint64_t p = 1;
    for (int i = 0; i < e; ++i) p *= 5;
    return p;
}

// m * 2^k exactly, as an integer of at most 18 digits times 10^e, where m
// is an odd 65-bit multiple of 5^e: an exact tie at 64 bits.
decimal exact_tie(u128 m, int e, int k) {
    u128 q = (m / pow5(e)) << (k - e);
    std::string s;
    while (q) {
        s.insert(0, 1, static_cast<char>('0' + static_cast<int>(q % 10)));
        q /= 10;
    }
    return {s, static_cast<std::int64_t>(s.size()) - 1 + e};
}

// Largest k with (m / 5^e) * 2^(k - e) below 10^18.
int top_shift(u128 m, int e) {
    u128 q = m / pow5(e);
    int k = e;
    while ((q << (k + 1 - e)) < 1000000000000000000ull) ++k;
    return k;
}

std::uint64_t power_mod(std::uint64_t base, std::uint64_t exp, std::uint64_t mod) {
    u128 r = 1, x = base % mod;
    for (; exp; exp >>= 1, x = x * x % mod)
        if (exp & 1) r = r * x % mod;
    return static_cast<std::uint64_t>(r);
}

// Any odd 65-bit multiple of p.
u128 any_multiple(std::uint64_t p) {
    auto lo = static_cast<u128>(1) << 64;
    auto t = static_cast<std::uint64_t>((lo + p - 1) / p);
    auto count = static_cast<std::uint64_t>(lo / p) - 1;
    t += below(count);
    if (t % 2 == 0) ++t;
    return static_cast<u128>(t) * p;
}

// An odd 65-bit m = f * 2^40 + d (d = 1 or -1) that is a multiple of p = 5^e:
// one of the two 64-bit neighbours of the tie is then the single-precision
// tie f * 2^39, so the tie at 64 bits decides the single value. f is odd,
// 25 bits.
u128 beside_single_tie(std::uint64_t p) {
    std::uint64_t inverse = power_mod(std::uint64_t{1} << 40, p / 5 * 4 - 1, p);  // Euler
    bool up = chance(50);
    std::uint64_t r = up ? p - inverse : inverse;  // f * 2^40 == -d (mod p)
    const std::uint64_t lo = std::uint64_t{1} << 24, span = lo;
    std::uint64_t f = lo + (r + p - lo % p) % p + p * below(span / p);
    if (f % 2 == 0) f += p;
    if (f >= 2 * lo) return any_multiple(p);
    auto m = static_cast<u128>(f) << 40;
    return up ? m + 1 : m - 1;
}

// Exact ties at the 64th bit: m * 2^k for an odd 65-bit m lies halfway
// between (m - 1) * 2^k and (m + 1) * 2^k, which hold 64 bits. Written as an
// integer of at most 18 digits times 10^e.
decimal tie64() {
    int e = 3 + static_cast<int>(below(8));  // 5^3 or more keeps m / 5^e below 10^18
    std::uint64_t p = pow5(e);
    u128 m = chance(50) ? beside_single_tie(p) : any_multiple(p);
    int k = e + static_cast<int>(below(static_cast<std::uint64_t>(top_shift(m, e) - e + 1)));
    return exact_tie(m, e, k);
}

decimal huge_exponent() {
    decimal d{random_digits(1 + below(20)), 0};
    std::int64_t base = chance(50) ? 4932 : -4932;
    d.exp = base + static_cast<std::int64_t>(below(81)) - 40;
    if (chance(10)) d.exp = (chance(50) ? 1 : -1) * static_cast<std::int64_t>(below(100000000));
    return d;
}

decimal long_mantissa() {
    std::size_t n = chance(90) ? 19 + below(60) : 100 + below(3000);
    return {random_digits(n), static_cast<std::int64_t>(below(90)) - 50};
}

// A value inside the single range written with an exponent part close to
// the limit, the point thousands of places away from the digits.
std::string far_point(bool negative) {
    std::string digits = random_digits(1 + below(20));
    auto e = static_cast<std::int64_t>(below(90)) - 50;  // place of the first digit
    auto x = static_cast<std::int64_t>(4925 + below(16));
    std::string text = negative ? "-" : "";
    if (chance(50)) {
        auto zeros = static_cast<std::size_t>(x - e - 1);
        return text + "0." + std::string(zeros, '0') + digits + "e" + std::to_string(x);
    }
    auto zeros = static_cast<std::size_t>(e + x - static_cast<std::int64_t>(digits.size()) + 1);
    return text + digits + std::string(zeros, '0') + "e-" + std::to_string(x);
}

decimal random_decimal() {
    decimal d{random_digits(1 + below(25)), static_cast<std::int64_t>(below(96)) - 50};
    if (chance(5)) d.exp = static_cast<std::int64_t>(below(9901)) - 4950;
    return d;
}

std::string special() {
    static const char* const texts[] = {"+INF", "-INF",    "+NAN",          "-NAN",        "0",
                                        "-0",   "0e99999", "-0.000e-99999", "0.0000E4933", "-.0"};
    return texts[below(10)];
}

std::string next_text() {
    std::uint64_t r = below(1000);
    bool neg = chance(30);
    if (r < 5) return special();
    if (r < 6) return far_point(neg);
    if (r < 250) return spell(neg, random_decimal());
    if (r < 400) return spell(neg, float_edge());
    if (r < 500) return spell(neg, short_edge());
    if (r < 550) return spell(neg, float_value());
    if (r < 700) return spell(neg, working_edge(-160, 135));
    if (r < 760) return spell(neg, near(random_working(-30, 130)));
    if (r < 830) return spell(neg, tie64());
    if (r < 880) return spell(neg, near(random_working(-152, -146)));
    if (r < 930) return spell(neg, near(random_working(126, 128)));
    if (r < 970) return spell(neg, huge_exponent());
    return spell(neg, long_mantissa());
}

const char* separator() {
    static const char* const seps[] = {" ",  " ",  "\t",   "\n",      "\r\n",
                                       "\v", "\f", "  \t", " \r\n\t", "\n\n"};
    return seps[below(10)];
}

struct corpus {
    std::string buffer;
    std::vector<std::pair<std::size_t, std::size_t>> texts;  // offset, length
    std::vector<std::uint32_t> expected;
};

corpus build() {
    corpus c;
    c.texts.reserve(record_count * record_values);
    c.expected.reserve(record_count * record_values);
    for (std::size_t i = 0; i < record_count * record_values; ++i) {
        std::string t = next_text();
        c.expected.push_back(oracle::expected_bits(t));
        c.texts.emplace_back(c.buffer.size(), t.size());
        c.buffer += t;
        c.buffer += (i % record_values == record_values - 1) ? "\r\n" : separator();
    }
    return c;
}

struct tally {
    std::size_t checked = 0, wrong = 0;
};

void compare(const corpus& c, const triangle_record& rec, std::size_t first, tally& t) {
    for (std::size_t i = 0; i < record_values; ++i, ++t.checked) {
        auto got = std::bit_cast<std::uint32_t>(rec.*record_fields[i]);
        auto want = c.expected[first + i];
        if (oracle::same_bits(got, want)) continue;
        if (++t.wrong > 20) continue;
        auto [at, len] = c.texts[first + i];
        ADD_FAILURE() << "text \"" << c.buffer.substr(at, len < 100 ? len : 100)
                      << (len > 100 ? "...\"" : "\"") << ": got 0x" << std::hex << got
                      << ", want 0x" << want;
    }
}

// The texts and their reference values, built once in a process: that takes
// far longer than reading them back.
const corpus& shared_corpus() {
    static const corpus c = build();
    return c;
}

// The whole corpus read back in blocks of the parameter's size: the default
// block, single characters, and odd sizes, so that numbers, exponents and
// line ends are cut at every place.
class number_oracle : public ::testing::TestWithParam<std::size_t> {};

TEST_P(number_oracle, record_read_matches_reference) {
    if (std::numeric_limits<long double>::digits != 64) GTEST_SKIP() << "needs 80-bit long double";
    auto start = std::chrono::steady_clock::now();
    const corpus& c = shared_corpus();
    auto built = std::chrono::steady_clock::now();
    input_stream in(c.buffer.data(), c.buffer.size(), GetParam());
    triangle_record rec{};
    tally t;
    for (std::size_t r = 0; r < record_count; ++r) {
        ASSERT_EQ(read_record(in, rec), 24) << "record " << r + 1;
        ASSERT_FALSE(in.eof()) << "record " << r + 1;
        compare(c, rec, r * record_values, t);
    }
    EXPECT_EQ(read_record(in, rec), -1);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(t.wrong, 0u) << "of " << t.checked << " texts";
    std::chrono::duration<double> building = built - start;
    std::chrono::duration<double> reading = std::chrono::steady_clock::now() - built;
    std::printf("checked %zu texts (%zu bytes) in blocks of %zu: built in %.2f s, read in %.2f s\n",
                t.checked, c.buffer.size(), GetParam(), building.count(), reading.count());
}

INSTANTIATE_TEST_SUITE_P(blocks, number_oracle,
                         ::testing::Values(input_stream::block_size, 1, 7, 4093),
                         [](const ::testing::TestParamInfo<std::size_t>& p) {
                             return "of_" + std::to_string(p.param) + "_bytes";
                         });

}  // namespace
