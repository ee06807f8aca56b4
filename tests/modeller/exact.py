"""The single-precision values of a TRIANGLE file, worked out in exact
rational arithmetic (fractions.Fraction), apart from the converter's code.

A number text is cut to its first 18 significant digits, rounded to a
64-bit significand (nearest, ties to even), then narrowed to single
precision: nearest with ties to even, except that from 2^127 up to 2^128
the value is cut to 24 bits (so it stays finite), from 2^128 up it is
infinity, and below 2^-149 it is zero. Exponent parts beyond +-4932 give
infinity or zero. +INF, -INF, +NAN and -NAN are read as such.

Only white-space-separated number texts are handled: enough for fixtures
written for the modeller checks.
"""
from fractions import Fraction
import math
import re

NUMBER = re.compile(r"([+-]?)(\d*)(?:\.(\d*))?(?:[eE]([+-]?\d+))?\Z")
WORDS = {"+INF": math.inf, "-INF": -math.inf, "+NAN": math.nan, "-NAN": -math.nan}


def round_half_even(q):
    """The integer nearest to the non-negative fraction q, ties to even."""
    whole, rest = divmod(q.numerator, q.denominator)
    twice = 2 * rest
    if twice > q.denominator or (twice == q.denominator and whole % 2 == 1):
        whole += 1
    return whole


def binary_exponent(v):
    """e with 2^e <= v < 2^(e+1), for a positive fraction v."""
    e = v.numerator.bit_length() - v.denominator.bit_length()
    if Fraction(2) ** e > v:
        e -= 1
    return e


def round_to_bits(v, bits, lowest=None):
    """v rounded to a significand of the given number of bits, nearest with
    ties to even; no step finer than 2^lowest when lowest is given."""
    step = binary_exponent(v) - (bits - 1)
    if lowest is not None:
        step = max(step, lowest)
    scale = Fraction(2) ** step
    return round_half_even(v / scale) * scale


def narrow(v):
    """Single precision of a non-negative working value, as a float."""
    if v >= 2 ** 128:
        return math.inf
    if v >= 2 ** 127:
        return float((v // 2 ** 104) * 2 ** 104)
    if v >= Fraction(1, 2 ** 149):
        return float(round_to_bits(v, 24, lowest=-149))
    return 0.0


def single(text):
    """The single-precision value of one number text, as a Python float
    (every single-precision value is exact as a double)."""
    if text in WORDS:
        return WORDS[text]
    m = NUMBER.match(text)
    if not m or not (m.group(2) or m.group(3)):
        raise ValueError("not a number text: %r" % text)
    sign = -1.0 if m.group(1) == "-" else 1.0
    whole, part = m.group(2), m.group(3) or ""
    exponent = int(m.group(4) or 0)
    digits = (whole + part).lstrip("0")
    if not digits:
        return math.copysign(0.0, sign)
    if exponent > 4932:
        return math.copysign(math.inf, sign)
    if exponent < -4932:
        return math.copysign(0.0, sign)
    # Position of the last kept digit, then the first 18 digits only.
    place = exponent - len(part) + len(digits) - len(digits[:18])
    v = Fraction(int(digits[:18])) * Fraction(10) ** place
    return math.copysign(narrow(round_to_bits(v, 64)), sign)


def records(path):
    """Every whole record of a TRIANGLE file, as split() gives it."""
    with open(path, "rb") as f:
        texts = f.read().split(b"\x1a")[0].decode("ascii").split()
    return [split([single(t) for t in texts[24 * r:24 * r + 24]]) for r in range(len(texts) // 24)]


def split(v):
    """A record's 24 values as (corners, normals, uvs), each a tuple of three
    per-corner tuples of floats: the positions (x, y, z: values 1-9), the
    normals (values 10-18) and the texture coordinates (u, v: values
    19-24)."""
    return (tuple(tuple(v[k:k + 3]) for k in (0, 3, 6)),
            tuple(tuple(v[k:k + 3]) for k in (9, 12, 15)),
            tuple(tuple(v[k:k + 2]) for k in (18, 20, 22)))


def corners(record):
    """The three corners of a record as records() gives it, each a tuple of
    its position (x, y, z), normal (x, y, z) and texture coordinate (u, v)."""
    return list(zip(*record))


def triangles(path):
    """The corners of every whole record of a TRIANGLE file: a list of
    triangles, each a tuple of three (x, y, z) tuples of floats."""
    return [r[0] for r in records(path)]


def welded(keys):
    """For each key (a tuple of floats), the number of the first equal one,
    as a writer that shares equal vertices sees them: +0 and -0 are equal,
    and a key holding a NaN equals nothing."""
    index, of = {}, []
    for i, key in enumerate(keys):
        if any(math.isnan(x) for x in key):
            key = object()
        of.append(index.setdefault(key, i))
    return of
