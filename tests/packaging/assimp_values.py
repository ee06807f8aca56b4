#!/usr/bin/env python3
"""Compares what assimp read from a converted OBJ or PLY file, saved again
by assimp as binary PLY (assimp export FILE SAVED.ply -f plyb), with the
exact values of the TRIANGLE input (tests/modeller/exact.py), corner by
corner: position, normal and texture coordinate.

    assimp_values.py SAVED.ply INPUT.tri (obj|ply) [--weld] [--ulps N]

The saved file holds float x, y, z, nx, ny, nz, s, t for every vertex.
Each corner's values are those of its input, or with --weld those of the
first equal one: for OBJ each of position, normal and texture coordinate
on its own, for PLY the whole row (+0 and -0 alike, a NaN matches
nothing).

From PLY every value must be equal to the bit (any NaN matches any NaN).
assimp's OBJ number reader is not correctly rounded, so from OBJ a
finite non-zero value may be up to N units in the last place away
(default 4), of the same sign; zeros, infinities and NaNs must still be
equal. assimp's OBJ reader also reads a texture coordinate that is
infinite or NaN as +0, which is expected. Prints each value that differs
and a summary; exit status 1 when any differs.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "modeller"))
import exact  # noqa: E402

NAMES = ["x", "y", "z", "nx", "ny", "nz", "s", "t"]


def read_ply(path):
    """The vertex rows and triangles of a binary little-endian PLY file
    with float x, y, z, nx, ny, nz, s, t vertices and uchar/int faces."""
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii").split("\n")
    props = [h.split()[-1] for h in header if h.startswith("property float ")]
    if "format binary_little_endian 1.0" not in header or props != NAMES:
        sys.exit("assimp_values.py: %s: not binary PLY with float %s" % (path, ", ".join(NAMES)))
    counts = {h.split()[1]: int(h.split()[2]) for h in header if h.startswith("element ")}
    size = 4 * len(NAMES)
    rows = list(struct.iter_unpack("<8f", data[end:end + size * counts["vertex"]]))
    faces, p = [], end + size * counts["vertex"]
    for _ in range(counts["face"]):
        n = data[p]
        faces.append(struct.unpack_from("<%di" % n, data, p + 1))
        p += 1 + 4 * n
    return rows, faces


def bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def ulps_apart(a, b):
    """Steps between two finite single values of the same sign."""
    return abs((bits(a) & 0x7fffffff) - (bits(b) & 0x7fffffff))


def agree(got, want, ulps):
    if math.isnan(want) or math.isnan(got):
        return math.isnan(want) and math.isnan(got)
    if bits(got) == bits(want):
        return True
    return (ulps > 0 and math.isfinite(want) and want != 0 and got != 0
            and (got < 0) == (want < 0) and ulps_apart(got, want) <= ulps)


def expected(source, fmt, weld):
    """Every corner's eight values as assimp should read them."""
    records = exact.records(source)
    pos = [c for r in records for c in r[0]]
    nrm = [n for r in records for n in r[1]]
    tex = [t for r in records for t in r[2]]
    rows = [pos[i] + nrm[i] + tex[i] for i in range(len(pos))]
    if weld and fmt == "ply":
        rows = [rows[k] for k in exact.welded(rows)]
    elif weld:
        p, n, t = exact.welded(pos), exact.welded(nrm), exact.welded(tex)
        rows = [pos[p[i]] + nrm[n[i]] + tex[t[i]] for i in range(len(pos))]
    if fmt == "obj":
        # assimp's OBJ reader gives +0 for a texture coordinate that is not finite.
        rows = [r[:6] + tuple(x if math.isfinite(x) else 0.0 for x in r[6:]) for r in rows]
    return rows


def main():
    saved, source, fmt = sys.argv[1:4]
    options = sys.argv[4:]
    weld = "--weld" in options
    ulps = 0
    if fmt == "obj":
        ulps = int(options[options.index("--ulps") + 1]) if "--ulps" in options else 4
    rows, faces = read_ply(saved)
    want = expected(source, fmt, weld)
    bad, worst = 0, 0
    if len(faces) != len(want) // 3:
        print("%d faces, want %d" % (len(faces), len(want) // 3))
        bad += 1
    for i, face in enumerate(faces[:len(want) // 3]):
        if len(face) != 3:
            print("face %d has %d corners" % (i + 1, len(face)))
            bad += 1
            continue
        for j, k in enumerate(face):
            for name, g, w in zip(NAMES, rows[k], want[3 * i + j]):
                if math.isfinite(g) and math.isfinite(w) and (g < 0) == (w < 0):
                    worst = max(worst, ulps_apart(g, w))
                if not agree(g, w, ulps):
                    bad += 1
                    if bad <= 20:
                        print("face %d corner %d %s: %r, want %r" % (i + 1, j + 1, name, g, w))
    print("%s: %s: %d faces, %d vertices, values within %d units in the last place, %d differences"
          % ("ok" if bad == 0 else "FAILED", os.path.basename(source), len(faces), len(rows), worst, bad))
    return bad


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
