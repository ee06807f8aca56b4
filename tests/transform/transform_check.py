"""--axes and --scale through the built binary. Every value the files hold is
checked against the test's own transform of the exact values read
(tests/modeller/exact.py), worked out here with fractions apart from the
converter; the files are read back by the tests' own readers (mesh_decode).

    transform_check.py QUORVEL MESH_DECODE CASE

CASE is one of

  raw stl obj ply glb gltf obj_weld ply_weld glb_weld
            the fixture in that format through each mapping of MAPPINGS,
            alone and with a scale: positions and normals taken from the
            named axes with their signs (zeros and NaNs too), corners 2
            and 3 swapped where the mapping mirrors, texture coordinates
            following their corners, STL's face normal that of the
            corners written; glTF: no triangle left out, (u, 1 - v)
  scale     many values times many factors (STL): each product the single
            nearest to the exact product, ties to even, infinity past the
            largest single, denormal and zero results; infinities and
            NaNs unchanged
  left_out  glTF: positions scaled past the largest single leave their
            triangles out, with the usual line on standard error
  identity  --axes=x,y,z and --scale=1 leave the raw file as it was
  refusals  values that are no mapping or no positive finite decimal:
            status 1, one line on standard error, no file

Exit status 0 when every check holds, 1 otherwise.
"""
from fractions import Fraction
import math
import os
import random
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "modeller"))
import exact  # noqa: E402

SIGN = 0x80000000
FLT_MAX_BITS = 0x7f7fffff

# Records as texts: positions (corner by corner), normals, texture
# coordinates. The first ones are finite, with unit normals, for glTF too;
# the others hold what glTF would change (infinities, NaNs, odd normals).
FINITE = [
    "1 2 3 4 5 6 7 8 10  0 0 1 0.6 0.8 0 0 -1 0  0.5 0.25 0.75 0.125 0.1 0.9",
    "-0 0 1e-40 2.5 -3 100 0.001 123456.7 -7  -0 0 -1 1 0 0 0.36 0.48 0.8  0 1 -0 2 3 -4",
    "0 0 0 1 0 0 0 1 0  0 0 1 0 0 1 0 0 1  0 0 1 0 0 1",
    "1e10 -2e-30 5 3.4e36 7 -1.5e-38 6 1e-45 -8  0.6 0 0.8 0 -0.6 -0.8 -1 0 0  0.3 0.7 1 1 -0 -0",
]
SPECIAL = [
    "+INF -INF +NAN -NAN 1 2 3 -0 5  +NAN 0 0 0 0 0 +INF 1 -2  +NAN 0 +INF 1 2 -NAN",
    "1 1 1 1 1 1 1 1 1  2 0 0 0 3 0 0 0 0.5  0 0 0 0 0 0",
]
MAPPINGS = [
    ("x,z,y", None), ("x,y,-z", None), ("-x,-y,-z", None), ("z,x,y", None),
    ("-x,z,y", None), ("y,-x,z", None), ("x,-z,y", "25.4"), (None, "0.1"),
]


class Report:
    def __init__(self):
        self.failures = 0

    def check(self, ok, what):
        if not ok:
            self.failures += 1
            if self.failures <= 30:
                print("FAILED:", what)
        return ok


r = Report()


def bits_of(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def float_of(b):
    return struct.unpack("<f", struct.pack("<I", b))[0]


def finite_bits(b):
    return (b & ~SIGN) < 0x7f800000


def is_nan(b):
    return (b & ~SIGN) > 0x7f800000


def to_single(q):
    """The bits of the single nearest to the fraction q, ties to even;
    infinity from halfway past the largest single up."""
    sign = SIGN if q < 0 else 0
    q = abs(q)
    if q == 0:
        return sign
    v = exact.round_to_bits(q, 24, lowest=-149)
    if v >= 2 ** 128:
        return sign | 0x7f800000
    return sign | bits_of(float(v))


def scaled(b, factor):
    """A position's bits times the factor (a fraction), exactly rounded;
    infinities and NaNs as they are, a zero keeps its sign."""
    if not finite_bits(b):
        return b
    product = to_single(Fraction(float_of(b)) * factor)
    return product | (b & SIGN)


def parse_axes(mapping):
    """Per output axis (input axis, sign flipped)."""
    axes = []
    for part in (mapping or "x,y,z").split(","):
        axes.append(("xyz".index(part[-1]), part.startswith("-")))
    return axes


def mirrors(axes):
    swaps = sum(1 for i, (k, _) in enumerate(axes) if k == i) == 1
    return (swaps + sum(neg for _, neg in axes)) % 2 == 1


def record_bits(text):
    return [bits_of(exact.single(t)) for t in text.split()]


def transformed(rec, mapping, factor_text):
    """The record's positions, normals and texture coordinates as the
    output should hold them: per corner (x, y, z), (x, y, z), (u, v)."""
    axes = parse_axes(mapping)
    factor = Fraction(factor_text) if factor_text else None
    order = (0, 2, 1) if mirrors(axes) else (0, 1, 2)
    pos, nrm, uv = [], [], []
    for c in order:
        p, n = rec[3 * c:3 * c + 3], rec[9 + 3 * c:12 + 3 * c]
        for k, neg in axes:
            flip = SIGN if neg else 0
            pos.append(p[k] ^ flip if factor is None else scaled(p[k] ^ flip, factor))
            nrm.append(n[k] ^ flip)
        uv += rec[18 + 2 * c:20 + 2 * c]
    return pos, nrm, uv


def face_normal(pos):
    """The unit normal of (c2 - c1) x (c3 - c1) in double, rounded to single;
    zero without area or with a corner not finite."""
    p = [float_of(b) for b in pos]
    e1 = [p[3 + k] - p[k] for k in range(3)]
    e2 = [p[6 + k] - p[k] for k in range(3)]
    n = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
         e1[0] * e2[1] - e1[1] * e2[0])
    length = math.sqrt(sum(x * x for x in n)) if all(math.isfinite(x) for x in n) else math.nan
    if not (length > 0 and math.isfinite(length)):
        return [0.0, 0.0, 0.0]
    return [x / length for x in n]


def same(got, want, nan_sign=True, zero_sign=True):
    if is_nan(want):
        return is_nan(got) and (not nan_sign or got & SIGN == want & SIGN)
    if not zero_sign and want & ~SIGN == 0:
        return got & ~SIGN == 0
    return got == want


def show(values):
    return " ".join("%08x" % b for b in values)


def run(quorvel, args, expect=0):
    done = subprocess.run([quorvel, "-q"] + args, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
    r.check(done.returncode == expect, "quorvel %s: status %d, want %d; %s"
            % (" ".join(args), done.returncode, expect, done.stderr.decode(errors="replace")))
    return done


def decode(tool, fmt, path):
    done = subprocess.run([tool, fmt, path, "attributes"], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE)
    if not r.check(done.returncode == 0, "%s does not read back: %s" % (path, done.stderr.decode())):
        return None
    lines = done.stdout.decode().splitlines()
    return [[int(x, 16) for x in line.split()] for line in lines[1:]]


def eform(b):
    """A raw file's field for the bits b."""
    x = float_of(b)
    if math.isnan(x):
        return "-NAN" if b & SIGN else "+NAN"
    if math.isinf(x):
        return "-INF" if x < 0 else "+INF"
    return "%.6e" % x


def options(mapping, factor):
    return (["--axes=" + mapping] if mapping else []) + (["--scale=" + factor] if factor else [])


def check_raw(path, records, mapping, factor, what):
    with open(path, "rb") as f:
        lines = f.read().split(b"\r\n")
    r.check(lines[-1] == b"" and len(lines) == len(records) + 1,
            "%s: %d lines, want %d" % (what, len(lines) - 1, len(records)))
    for i, (rec, line) in enumerate(zip(records, lines)):
        pos, _, _ = transformed(rec, mapping, factor)
        want = " ".join(eform(b) for b in pos)
        r.check(line.decode() == want, "%s record %d: %s, want %s" % (what, i + 1, line.decode(), want))


def check_mesh(rows, records, fmt, mapping, factor, weld, what):
    if rows is None:
        return
    r.check(len(rows) == len(records), "%s: %d triangles, want %d" % (what, len(rows), len(records)))
    # OBJ writes every NaN as "nan"; welded values treat +0 and -0 alike.
    nan_sign, zero_sign = fmt != "obj", not weld
    for i, (rec, row) in enumerate(zip(records, rows)):
        pos, nrm, uv = transformed(rec, mapping, factor)
        if fmt in ("glb", "gltf"):
            uv = [b if k % 2 == 0 else to_single(1 - Fraction(float_of(b))) for k, b in enumerate(uv)]
        want = pos + (nrm + uv if fmt != "stl" else [])
        got = row[:9] + row[12:] if fmt == "stl" else row
        r.check(len(got) == len(want) and all(same(g, w, nan_sign, zero_sign) for g, w in zip(got, want)),
                "%s triangle %d:\n  got  %s\n  want %s" % (what, i + 1, show(got), show(want)))
        if fmt == "stl":
            want_n, got_n = face_normal(pos), [float_of(b) for b in row[9:12]]
            r.check(all(abs(g - w) <= 2 ** -22 for g, w in zip(got_n, want_n)),
                    "%s triangle %d: face normal %s, want %s" % (what, i + 1, got_n, want_n))


def case_format(quorvel, tool, folder, variant):
    fmt, weld = variant.replace("_weld", ""), variant.endswith("_weld")
    texts = FINITE + ([] if fmt in ("glb", "gltf") else SPECIAL)
    source = os.path.join(folder, "in.tri")
    with open(source, "w") as f:
        f.write("\r\n".join(texts) + "\r\n")
    records = [record_bits(t) for t in texts]
    for mapping, factor in MAPPINGS:
        out = os.path.join(folder, "out." + fmt)
        what = "%s %s" % (variant, " ".join(options(mapping, factor)))
        done = run(quorvel, options(mapping, factor) + (["--weld"] if weld else []) + [source, out])
        r.check(done.stderr == b"", "%s: stderr %r" % (what, done.stderr))
        if fmt == "raw":
            check_raw(out, records, mapping, factor, what)
        else:
            check_mesh(decode(tool, fmt, out), records, fmt, mapping, factor, weld, what)
        print("%s: %d triangles" % (what, len(records)))


def tie_values(factor, count):
    """Values whose exact product with the factor lies halfway between two
    singles: integers m whose product with the factor is an odd integer of
    25 bits, at a few binary scales."""
    q = Fraction(factor)
    found = []
    m = 1
    while len(found) < count and m < 2 ** 24:
        p = m * q
        if p.denominator == 1 and 2 ** 24 <= p.numerator < 2 ** 25 and p.numerator % 2 == 1:
            found.append(m)
            m += 1 + m // 97
        else:
            m += 1 + m // 4096
    return [Fraction(m) * Fraction(2) ** s for m, s in zip(found, [0, -30, 40, -100, 60] * count)]


def nearest(q):
    """A value-read text for the single nearest to q, written exactly."""
    return exact_text(to_single(Fraction(q)))


def exact_text(b):
    """A text the reader reads as exactly the single of bits b."""
    x = float_of(b)
    if math.isnan(x):
        return "-NAN" if b & SIGN else "+NAN"
    if math.isinf(x):
        return "-INF" if x < 0 else "+INF"
    text = repr(x)
    if bits_of(exact.single(text)) != b:  # from 2^127 up the reader cuts: a little more
        text = repr(math.nextafter(x, math.copysign(math.inf, x)))
    assert bits_of(exact.single(text)) == b, (text, hex(b))
    return text


def scale_values(factor, rng):
    """Texts of values for one factor: random singles over the whole range,
    the edges of the range, ties, and values whose products come near the
    largest single and the denormals."""
    values = [exact_text(rng.getrandbits(32) & 0xff7fffff if rng.random() < 0.9 else rng.getrandbits(31) % 0x00800000)
              for _ in range(360)]
    values += ["0", "-0", "+INF", "-INF", "+NAN", "-NAN", "1", "-1"]
    values += [exact_text(b) for b in (1, 2, 3, 0x007fffff, 0x00800000, FLT_MAX_BITS, FLT_MAX_BITS - 1,
                                       0x7f000000, SIGN | 1, SIGN | FLT_MAX_BITS)]
    q = Fraction(factor)
    overflow = (Fraction(2) ** 128 - Fraction(2) ** 103) / q  # products from here on are infinite
    smallest = Fraction(2) ** -150 / q                          # products halfway to the smallest denormal
    for edge in (overflow, smallest, 3 * smallest, Fraction(2) ** -126 / q):
        if Fraction(2) ** -149 <= edge < Fraction(2) ** 128:
            b = to_single(edge)
            for d in (-2, -1, 0, 1, 2):
                if 0 <= b + d and finite_bits(b + d):
                    values.append(exact_text(b + d))
    for t in tie_values(factor, 12):
        if Fraction(2) ** -149 <= t < Fraction(2) ** 128 and Fraction(float_of(to_single(t))) == t:
            values += [exact_text(to_single(t)), exact_text(to_single(-t))]
    while len(values) % 9:
        values.append("0")
    return values


# Factors: exact doubles of few bits, decimals that are no double, ties,
# the exact decimal of a single (as the Blender add-on passes it), long
# ones, and factors that leave only infinities, denormals or zeros.
FACTORS = [
    "2", "0.5", "3", "5", "1.5", "12.7", "0.125", "1024", "25.4", "0.0254", "0.1", "2.54", "0.3937", "1000", "1e-3",
    "1.100000023841857910156250", "0.100000001490116119384765625",
    "9.99999997475242707878351211547851562E-7", "1073741825", "0.3333333333333333333333333333333333333",
    "7.000000000000000000000000000000000000000000000000000000001", "1e30", "1e-30", "1e-40",
    "3e-45", "1e84", "1e85", "1e-84", "1e-85", "1e38", "5e-39",
    "0." + "3" * 790, "9" * 60 + "." + "1" * 700, "0." + "0" * 80 + "7" * 700,
]


def case_scale(quorvel, tool, folder):
    rng = random.Random(23)
    source, out = os.path.join(folder, "in.tri"), os.path.join(folder, "out.stl")
    for factor in FACTORS:
        values = scale_values(factor, rng)
        rows = []
        for i in range(0, len(values), 9):
            rows.append(" ".join(values[i:i + 9]) + " 0 0 1 0 0 1 0 0 1 0 0 0 0 0 0")
        with open(source, "w") as f:
            f.write("\n".join(rows) + "\n")
        run(quorvel, ["--scale=" + factor, source, out])
        got = decode(tool, "stl", out)
        if got is None:
            continue
        q = Fraction(factor)
        failures = r.failures
        for i, text in enumerate(values):
            b = bits_of(exact.single(text))
            want = scaled(b, q)
            g = got[i // 9][i % 9]
            r.check(same(g, want), "%s times %s: %08x, want %08x" % (text, factor, g, want))
        print("--scale=%s: %d values%s" % (factor, len(values), "" if r.failures == failures else ", FAILED"))


def case_left_out(quorvel, tool, folder):
    texts = FINITE + ["1e9 0 0 0 1 0 0 0 1  0 0 1 0 0 1 0 0 1  0 0 0 0 0 0"]
    source = os.path.join(folder, "in.tri")
    with open(source, "w") as f:
        f.write("\n".join(texts) + "\n")
    records = [record_bits(t) for t in texts]
    kept = [rec for rec in records
            if all(finite_bits(b) for b in transformed(rec, "x,-z,y", "1e30")[0])]
    r.check(0 < len(kept) < len(records), "the fixture leaves out %d of %d" % (len(records) - len(kept), len(records)))
    for fmt in ("glb", "gltf"):
        out = os.path.join(folder, "out." + fmt)
        done = run(quorvel, ["--axes=x,-z,y", "--scale=1e30", source, out])
        line = "quorvel: %s: %d triangles left out (a coordinate or texture coordinate not finite), " \
               "0 normals replaced by the face normal (not of unit length)\n" % (out, len(records) - len(kept))
        r.check(done.stderr.decode() == line, "%s: stderr %r, want %r" % (fmt, done.stderr.decode(), line))
        check_mesh(decode(tool, fmt, out), kept, fmt, "x,-z,y", "1e30", False, fmt + " left out")


def case_identity(quorvel, tool, folder):
    source = os.path.join(folder, "in.tri")
    with open(source, "w") as f:
        f.write("\r\n".join(FINITE + SPECIAL) + "\r\n")
    files = []
    for opts in ([], ["--axes=x,y,z"], ["--scale=1"], ["--axes", "x,y,z", "--scale", "1.000e0"]):
        out = os.path.join(folder, "out%d.raw" % len(files))
        run(quorvel, opts + [source, out])
        with open(out, "rb") as f:
            files.append(f.read())
    r.check(all(f == files[0] for f in files), "the raw file changes with an identity")
    check_raw(os.path.join(folder, "out0.raw"), [record_bits(t) for t in FINITE + SPECIAL], None, None, "identity")


REFUSED = [
    "--axes=x,y", "--axes=x,x,y", "--axes=x,y,z,x", "--axes=X,Y,Z", "--axes=x, y,z", "--axes=+x,y,z",
    "--axes=", "--axes=--x,y,z", "--axes=x,y,z,", "--axes=w,y,z",
    "--scale=0", "--scale=0.000", "--scale=-1", "--scale=+2", "--scale=inf", "--scale=nan", "--scale=1e",
    "--scale=abc", "--scale=", "--scale= 2", "--scale=2 ", "--scale=1.2.3", "--scale=0x10", "--scale=.",
    "--scale=1e+", "--scale=" + "1" * 801,
]


def case_refusals(quorvel, tool, folder):
    source = os.path.join(folder, "in.tri")
    with open(source, "w") as f:
        f.write(FINITE[0] + "\n")
    out = os.path.join(folder, "out.obj")
    for option in REFUSED + ["--axes", "--scale"]:
        args = [source, out, option]
        done = run(quorvel, args, expect=1)
        err = done.stderr.decode(errors="replace")
        r.check(err.startswith("quorvel: ") and err.count("\n") == 1 and option.split("=")[0] in err,
                "%s: stderr %r" % (option, err))
        r.check(done.stdout == b"" and not os.path.exists(out), "%s: output written" % option)
    # Accepted: values as separate arguments, 800 digits, the edges of the grammar.
    for opts in (["--axes", "-z,-y,-x"], ["--scale", "2"], ["--scale=" + "1" * 800], ["--scale=.5"],
                 ["--scale=5."], ["--scale=1E+2"], ["--scale=007"]):
        run(quorvel, opts + [source, out])
        r.check(os.path.exists(out), "%s: no output" % opts)
        if os.path.exists(out):
            os.remove(out)


def main():
    quorvel, tool, case = sys.argv[1:4]
    with tempfile.TemporaryDirectory() as folder:
        if case in ("raw", "stl", "obj", "ply", "glb", "gltf", "obj_weld", "ply_weld", "glb_weld"):
            case_format(quorvel, tool, folder, case)
        else:
            globals()["case_" + case](quorvel, tool, folder)
    print("%s: %s: %d failures" % ("ok" if r.failures == 0 else "FAILED", case, r.failures))
    return 0 if r.failures == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
