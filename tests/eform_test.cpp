// The e-form field writer against fixed fields and, for large sets of bit
// patterns, against the C library's correctly rounded "%.6e" of the value
// widened to double (exact, so its rounding is that of the single value).
#include "eform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

std::string field(std::uint32_t bits) {
    char buf[eform_max + 8];
    const std::size_t len = format_eform(std::bit_cast<float>(bits), buf);
    return std::string(buf, len);
}

std::string oracle(std::uint32_t bits) {
    const float v = std::bit_cast<float>(bits);
    const bool neg = (bits >> 31) != 0;
    if (std::isnan(v)) return neg ? "-NAN" : "+NAN";
    if (std::isinf(v)) return neg ? "-INF" : "+INF";
    if (v == 0.0f) return neg ? "-0.000000e+00" : "0.000000e+00";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.6e", static_cast<double>(v));
    return buf;
}

// Compares every pattern with the oracle, keeping the first mismatches.
class sweep {
public:
    void check(std::uint32_t bits) {
        ++count_;
        const std::string got = field(bits);
        const std::string want = oracle(bits);
        if (got == want) return;
        if (bad_.size() < 10) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(bits));
            bad_.push_back(std::string(hex) + ": got " + got + ", want " + want);
        }
        ++mismatches_;
    }
    void expect_clean(std::size_t min_count) const {
        EXPECT_GE(count_, min_count);
        EXPECT_EQ(mismatches_, 0u) << "first mismatches:\n" << joined();
    }

private:
    std::string joined() const {
        std::string s;
        for (const auto& b : bad_) s += b + "\n";
        return s;
    }
    std::size_t count_ = 0;
    std::size_t mismatches_ = 0;
    std::vector<std::string> bad_;
};

// Both signs of a magnitude's bit pattern.
void check_both(sweep& s, std::uint32_t bits) {
    s.check(bits & 0x7fffffffu);
    s.check(bits | 0x80000000u);
}

struct fixed_case {
    std::uint32_t bits;
    const char* want;
};

const fixed_case fixed_cases[] = {
    {0x3f800000, "1.000000e+00"},   // 1
    {0xbf000000, "-5.000000e-01"},  // -0.5
    {0x3dcccccd, "1.000000e-01"},   // 0.100000001490116...
    {0x00000000, "0.000000e+00"},  {0x80000000, "-0.000000e+00"},
    {0x47f1205a, "1.234567e+05"},  // 123456.703125
    {0x3a000000, "4.882812e-04"},  // 2^-11, halfway, rounds to even
    {0x4b405611, "1.260494e+07"},  // 12604945, halfway, rounds to even
    {0x4b3559c3, "1.188500e+07"},  // 11884995, halfway, carries upward
    {0x3c23d70a, "1.000000e-02"},  // 0.0099999997764..., carries to e-02
    {0x7f7fffff, "3.402823e+38"},  // largest finite
    {0x00800000, "1.175494e-38"},  // smallest normal
    {0x000116c2, "9.999946e-41"},  // 1e-40 held as a denormal
    {0x00000001, "1.401298e-45"},  // smallest denormal
    {0x80000001, "-1.401298e-45"}, {0xff7fffff, "-3.402823e+38"},
    {0x3f7fffff, "9.999999e-01"},  // just below 1
    {0x7f800000, "+INF"},          {0xff800000, "-INF"},
    {0x7fc00000, "+NAN"},          {0xffc00000, "-NAN"},
    {0x7f800001, "+NAN"},  // signalling, smallest payload
    {0xffffffff, "-NAN"},
};

TEST(eform, fixed_fields) {
    for (const auto& c : fixed_cases) EXPECT_EQ(field(c.bits), c.want) << std::hex << c.bits;
}

// Fields written in a row: each as alone, each followed by one blank, and
// nothing written past the end returned.
TEST(eform, fields_in_a_row) {
    std::vector<float> values;
    std::string want;
    for (const auto& c : fixed_cases) {
        values.push_back(std::bit_cast<float>(c.bits));
        want += std::string(c.want) + " ";
    }
    std::vector<char> buf(values.size() * (eform_max + 1) + 1, '#');
    char* end = format_eform_fields(values.data(), values.size(), buf.data());
    EXPECT_EQ(std::string(buf.data(), end), want);
    EXPECT_EQ(*end, '#');
}

TEST(eform, random_bits) {
    sweep s;
    std::mt19937 gen(20240611);
    for (int i = 0; i < 2'000'000; ++i) s.check(static_cast<std::uint32_t>(gen()));
    s.expect_clean(2'000'000);
}

TEST(eform, powers_of_two_and_neighbours) {
    sweep s;
    for (std::uint32_t e = 0; e < 255; ++e) {
        const std::uint32_t pow2 = e << 23;
        for (std::uint32_t d = 0; d < 4; ++d) {
            check_both(s, pow2 + d);
            if (pow2 >= d) check_both(s, pow2 - d);
        }
    }
    for (int i = 0; i < 23; ++i) check_both(s, std::uint32_t{1} << i);
    s.expect_clean(4000);
}

// The float nearest each power of ten from 1e-45 to 1e38, and the 64
// patterns on each side: the decimal exponent changes there.
TEST(eform, powers_of_ten_neighbours) {
    sweep s;
    for (int k = -45; k <= 38; ++k) {
        const float p = std::strtof(("1e" + std::to_string(k)).c_str(), nullptr);
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(p);
        for (std::uint32_t d = 0; d <= 64; ++d) {
            check_both(s, bits + d);
            if (bits >= d) check_both(s, bits - d);
        }
    }
    s.expect_clean(20'000);
}

TEST(eform, denormals) {
    sweep s;
    for (std::uint32_t b = 1; b < 0x10000; ++b) check_both(s, b);
    for (std::uint32_t b = 0x7f0000; b < 0x800000; ++b) check_both(s, b);
    for (std::uint32_t b = 0x10000; b < 0x7f0000; b += 97) check_both(s, b);
    s.expect_clean(400'000);
}

// True when the eighth significant digit of v is 5 and nothing follows it.
bool is_half(float v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.20e", static_cast<double>(v));
    return buf[8] == '5' && std::string(buf + 9, 13) == "0000000000000";
}

// Checks about 10,000 odd w in [lo, hi) as the value w * f * 2^shift (exact
// while w * f is below 2^24), each with its two neighbours, which lie just
// off the half.
void check_halves(sweep& s, std::uint64_t lo, std::uint64_t hi, std::uint64_t f, int shift) {
    hi = std::min<std::uint64_t>(hi, ((std::uint64_t{1} << 24) + f - 1) / f);
    const std::uint64_t step = (hi - lo) / 10'000 * 2 + 2;
    for (std::uint64_t w = lo | 1; w < hi; w += step) {
        const double v = std::ldexp(static_cast<double>(w * f), shift);
        const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v));
        EXPECT_TRUE(is_half(static_cast<float>(v))) << v;
        for (std::uint32_t d = 0; d <= 1; ++d) {
            check_both(s, bits + d);
            check_both(s, bits - d);
        }
    }
}

// Values whose seventh digit is followed by exactly one half: scaled by
// 10^q to seven digits they are h / 2 with h odd in [2e6, 2e7). For q >= 0
// such a value is o / 2^(q+1) with h = o * 5^q; for q = -1 it is 5 * h; no
// other q gives a single-precision value. is_half confirms each one.
TEST(eform, halfway_cases) {
    sweep s;
    for (int q = 0; q <= 10; ++q) {
        const double p5 = std::pow(5.0, q);
        check_halves(s, static_cast<std::uint64_t>(std::ceil(2e6 / p5)),
                     static_cast<std::uint64_t>(std::ceil(2e7 / p5)), 1, -(q + 1));
    }
    check_halves(s, 2'000'000, 20'000'000, 5, 0);
    s.expect_clean(250'000);
}

}  // namespace
