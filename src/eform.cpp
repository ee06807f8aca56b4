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

namespace {

__extension__ typedef unsigned __int128 u128;
using u32 = std::uint32_t;
using u64 = std::uint64_t;

constexpr u64 ten7 = 10'000'000;
constexpr int min_e2 = -149;  // exponent of a denormal's significand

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
    const int l = e2 + static_cast<int>(std::bit_width(mant)) - 1;
    const int e0 = low_exponent(l);
    decimal d{};
    if (e0 > 6) d = scale_down(mant, e2, e0);
    else if (6 - e0 <= max_p_64 && -(e2 + 6 - e0) <= max_s_64) d = scale_up<u64>(mant, e2, e0);
    else d = scale_up<u128>(mant, e2, e0);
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

// "00" to "99".
constexpr char pairs[] =
    "0001020304050607080910111213141516171819"
    "2021222324252627282930313233343536373839"
    "4041424344454647484950515253545556575859"
    "6061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes "d.dddddd" for the seven digits of n. f is n / 10^6 in fixed point
// with 44 fraction bits, rounded up by less than n / 2^44 < 10^-6, so it
// stays below (n + 1) / 10^6 and every digit drawn from it is exact.
char* put_digits(u32 n, char* out) {
    constexpr int bits = 44;
    constexpr u64 mask = (u64{1} << bits) - 1;
    u64 f = n * ((u64{1} << bits) / 1'000'000 + 1);
    out[0] = static_cast<char>('0' + (f >> bits));
    out[1] = '.';
    for (int i = 2; i < 8; i += 2) {
        f = (f & mask) * 100;
        std::memcpy(out + i, pairs + 2 * (f >> bits), 2);
    }
    return out + 8;
}

// Writes "e+XX" or "e-XX".
char* put_exponent(int e, char* out) {
    const int a = e < 0 ? -e : e;
    out[0] = 'e';
    out[1] = e < 0 ? '-' : '+';
    out[2] = static_cast<char>('0' + a / 10);
    out[3] = static_cast<char>('0' + a % 10);
    return out + 4;
}

// Digits and exponent of a finite value; field is the biased exponent.
char* put_finite(u32 field, u32 frac, char* out) {
    if (field == 0 && frac == 0) {
        std::memcpy(out, "0.000000e+00", 12);
        return out + 12;
    }
    const decimal d = field == 0 ? to_decimal(frac, min_e2)
                                 : to_decimal(frac | 0x800000u, static_cast<int>(field) - 150);
    return put_exponent(d.e, put_digits(d.n, out));
}

}  // namespace

std::size_t format_eform(float v, char* out) {
    const u32 bits = std::bit_cast<u32>(v);
    const bool neg = (bits >> 31) != 0;
    const u32 field = (bits >> 23) & 0xff;
    const u32 frac = bits & 0x7fffff;
    if (field == 0xff) {
        out[0] = neg ? '-' : '+';
        std::memcpy(out + 1, frac != 0 ? "NAN" : "INF", 3);
        return 4;
    }
    out[0] = '-';  // overwritten by the first digit when v is positive
    return static_cast<std::size_t>(put_finite(field, frac, out + neg) - out);
}
