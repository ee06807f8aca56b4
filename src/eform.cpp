// E-form field of one single-precision value, rounded exactly with integer
// arithmetic only.
//
// Why this is exact: a finite value is m = mant * 2^e2 with mant below 2^24.
// With the estimate e0 of its decimal exponent, t = m * 10^(6 - e0) is the
// fraction mant * 5^p / 2^s (e0 <= 6, p = 6 - e0) or
// (mant << k) / 5^j (e0 > 6, j = e0 - 6). Both numerator and denominator
// are integers that fit in 128 bits for every single value (checked below
// at compile time, binade by binade), so the quotient, the remainder and the
// comparison of the remainder with one half are all done without error.
// Denormals fit because their significand is used as stored, not
// normalised: fewer bits in mant make room for the larger power of five.
// For most values, from about 10^-11 to 10^7, 64 bits are enough, and the
// same steps are done in 64-bit integers.
#include "eform.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "checks.h"
#include "single_bits.h"
#include "u128.h"

namespace quorvel {

namespace {

using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u64 ten7 = 10'000'000;
// Exponent of a denormal's significand: its value is frac * 2^min_e2.
constexpr int min_e2 = 1 - single_exponent_bias - single_fraction_width;
static_assert(min_e2 == -149);

// 5^0 .. 5^51; the smallest denormal, 1.4e-45, is scaled by 10^51.
constexpr std::array<u128, 52> pow5 = [] {
    std::array<u128, 52> t{};
    t[0] = 1;
    for (std::size_t i = 1; i < t.size(); ++i) t[i] = t[i - 1] * 5;
    return t;
}();

// Seven-digit significand n (1,000,000 to 9,999,999) and exponent e.
struct decimal {
    u32 n;
    int e;
};

// floor(l * log10(2)) for |l| < 1650. For a value in [2^l, 2^(l+1)) the
// decimal exponent is this or one more.
constexpr int low_exponent(int l) { return (l * 78913) >> 18; }

// Rounds n up when the remainder is above half the divisor, or exactly
// half and n odd. twice is twice the remainder, den the divisor; as both
// are integers, adding n's low bit to twice makes this one comparison.
template <class U>
constexpr u32 round_even(u64 n, U twice, U den) {
    return static_cast<u32>(n + (twice + (n & 1) > den ? 1 : 0));
}

// e0 <= 6: t = mant * 5^p / 2^s; floor(t) is below 10^8. U is the integer
// type wide enough for mant * 5^p and for 10 * 2^s, twice over.
template <class U>
constexpr decimal scale_up(u32 mant, int e2, int e0) {
    const int p = 6 - e0;
    const int s = -(e2 + p);
    const U x = static_cast<U>(mant) * static_cast<U>(pow5[static_cast<std::size_t>(p)]);
    const u64 q = static_cast<u64>(x >> s);
    const bool over = q >= ten7;  // e0 was one too small
    const u64 d = over ? 10 : 1;
    const u64 n = over ? q / 10 : q;
    const U rest = x - (static_cast<U>(n * d) << s);
    return {round_even<U>(n, rest << 1, static_cast<U>(d) << s), e0 + over};
}

// scale_up fits 64 bits when p <= 17 and s <= 59: mant < 2^24 and
// 5^17 < 2^40 bound x; n * d * 2^s is at most x; the remainder is below
// d * 2^s <= 10 * 2^59, so twice it, plus one, is below 2^64.
constexpr int max_p_64 = 17;
constexpr int max_s_64 = 59;
static_assert(pow5[max_p_64] < (u128{1} << 40));

// e0 > 6: the value is an integer and t = (mant << k) / 5^j.
constexpr decimal scale_down(u32 mant, int e2, int e0) {
    const int j = e0 - 6;
    const u128 x = static_cast<u128>(mant) << (e2 - j);
    u128 den = pow5[static_cast<std::size_t>(j)];
    const bool over = x >= den * ten7;
    if (over) den *= 10;
    const u128 q = x / den;
    const u128 rest = x - q * den;
    return {round_even<u128>(static_cast<u64>(q), rest << 1, den), e0 + over};
}

constexpr decimal to_decimal(u32 mant, int e2) {
    QUORVEL_ASSERT(mant != 0 && mant <= (single_hidden_bit | single_fraction_mask));
    const int l = e2 + static_cast<int>(std::bit_width(mant)) - 1;
    const int e0 = low_exponent(l);
    decimal d{};
    if (e0 > 6)
        d = scale_down(mant, e2, e0);
    else if (6 - e0 <= max_p_64 && -(e2 + 6 - e0) <= max_s_64)
        d = scale_up<u64>(mant, e2, e0);
    else
        d = scale_up<u128>(mant, e2, e0);
    if (d.n == ten7) d = {1'000'000, d.e + 1};
    return d;
}

// True when both routes stay inside 128 bits for the largest significand of
// binade l (values in [2^l, 2^(l+1))).
constexpr bool binade_fits(int l) {
    const int e2 = l < min_e2 + 23 ? min_e2 : l - 23;
    const u128 mant = (u128{1} << (l - e2 + 1)) - 1;
    const int e0 = low_exponent(l);
    if (e0 <= 6) {
        const int p = 6 - e0, s = -(e2 + p);
        if (p > 51 || s < 0 || s > 120) return false;
        return mant <= ~u128{0} / pow5[static_cast<std::size_t>(p)];
    }
    const int j = e0 - 6, k = e2 - j;
    return j <= 32 && k >= 0 && k + 24 <= 128;
}

constexpr bool all_binades_fit() {
    for (int l = min_e2; l <= 127; ++l)
        if (!binade_fits(l)) return false;
    return true;
}
static_assert(all_binades_fit());

// The eight decimal digits of n < 10^8 as ASCII, the first in the lowest
// byte. n is split into two halves of four digits, each half into two
// pairs, each pair into two digits, all lanes of one 64-bit word at a time.
// The quotients are multiply-and-shift divisions, exact for the ranges
// used: x * 5243 >> 19 is x / 100 for x < 43699, y * 103 >> 10 is y / 10
// for y < 179. No lane's product reaches the bits of the next lane that are
// kept, and the masks drop what the shifts bring in from above.
constexpr u64 ascii_digits(u32 n) {
    QUORVEL_ASSERT(n < 100'000'000);
    u64 v = (n / 10000) | static_cast<u64>(n % 10000) << 32;
    const u64 hundreds = ((v * 5243) >> 19) & 0x0000007f0000007fu;
    v = hundreds | (v - hundreds * 100) << 16;
    const u64 tens = ((v * 103) >> 10) & 0x000f000f000f000fu;
    v = tens | (v - tens * 10) << 8;
    return v + 0x3030303030303030u;
}
static_assert(ascii_digits(1234567) == 0x3736353433323130u);  // "01234567"

// The low N bytes of v to out, the lowest first.
template <std::size_t N, class U>
void store_le(char* out, U v) {
    static_assert(sizeof(U) == N);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &v, N);
    } else {
        for (std::size_t i = 0; i < N; ++i, v >>= 8) out[i] = static_cast<char>(v & 0xff);
    }
}

// Writes "d.dddddd" for the seven digits of n: of the eight digits of n the
// first is a 0, which the first digit of n replaces, the point taking that
// digit's place.
char* put_digits(u32 n, char* out) {
    QUORVEL_ASSERT(n >= 1'000'000 && n < ten7);
    const u64 d = ascii_digits(n);
    store_le<8, u64>(out, ((d >> 8) & 0xff) | u64{'.'} << 8 | (d & ~u64{0xffff}));
    return out + 8;
}

// "e-45" to "e+38", the exponents of single values, four bytes each.
constexpr int min_exponent = -45;
constexpr int max_exponent = 38;
constexpr auto exponent_texts = [] {
    std::array<u32, max_exponent - min_exponent + 1> t{};
    for (int e = min_exponent; e <= max_exponent; ++e) {
        const int a = e < 0 ? -e : e;
        const u32 sign = e < 0 ? u32{'-'} : u32{'+'};
        t[static_cast<std::size_t>(e - min_exponent)] = 'e' | sign << 8 |
                                                        static_cast<u32>('0' + a / 10) << 16 |
                                                        static_cast<u32>('0' + a % 10) << 24;
    }
    return t;
}();

char* put_exponent(int e, char* out) {
    QUORVEL_ASSERT(e >= min_exponent && e <= max_exponent);
    store_le<4, u32>(out, exponent_texts[static_cast<std::size_t>(e - min_exponent)]);
    return out + 4;
}

// Digits and exponent of a finite value; field is the biased exponent.
char* put_finite(u32 field, u32 frac, char* out) {
    if (field == 0 && frac == 0) {
        static constexpr char zero[] = "0.000000e+00";
        std::memcpy(out, zero, sizeof zero - 1);
        return out + (sizeof zero - 1);
    }
    const int e2 = min_e2 - 1 + static_cast<int>(field);  // of a normal value's significand
    const decimal d =
        field == 0 ? to_decimal(frac, min_e2) : to_decimal(frac | single_hidden_bit, e2);
    return put_exponent(d.e, put_digits(d.n, out));
}

char* put_field(float v, char* out) {
    const u32 bits = std::bit_cast<u32>(v);
    const bool neg = (bits & single_sign_bit) != 0;
    const u32 field = (bits >> single_fraction_width) & single_special_exponent;
    const u32 frac = bits & single_fraction_mask;
    if (field == single_special_exponent) {
        out[0] = neg ? '-' : '+';
        std::memcpy(out + 1, frac != 0 ? "NAN" : "INF", 3);
        return out + 4;
    }
    out[0] = '-';  // overwritten by the first digit when v is positive
    return put_finite(field, frac, out + neg);
}

}  // namespace

std::size_t format_eform(float v, char* out) {
    return static_cast<std::size_t>(put_field(v, out) - out);
}

char* format_eform_fields(const float* values, std::size_t count, char* out) {
    for (std::size_t i = 0; i < count; ++i) {
        out = put_field(values[i], out);
        *out++ = ' ';
    }
    return out;
}

}  // namespace quorvel
