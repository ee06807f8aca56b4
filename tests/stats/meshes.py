"""The meshes of the --stats checks, as lists of triangles (three (x, y, z)
tuples of floats, each a single-precision value), and the TRIANGLE file
that holds them.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "modeller"))
import exact  # noqa: E402

EXAMPLE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "torus.tri")


def single(v):
    """v rounded to single precision, nearest with ties to even."""
    return struct.unpack("<f", struct.pack("<f", v))[0]


def torus():
    """The bundled example: a closed torus of 192 triangles."""
    return exact.triangles(EXAMPLE)


def grid(n, m):
    """n by m unit squares at z = x / 2, two triangles each: open."""
    tris = []
    for i in range(n):
        for j in range(m):
            a, b, c, d = ((i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1))
            corner = [(float(x), float(y), x / 2) for x, y in (a, b, c, d)]
            tris.append((corner[0], corner[1], corner[2]))
            tris.append((corner[0], corner[2], corner[3]))
    return tris


def flipped():
    """The torus with one face turned: corners 2 and 3 swapped."""
    tris = torus()
    a, b, c = tris[7]
    tris[7] = (a, c, b)
    return tris


def fin():
    """The torus with a third face on one of its edges."""
    tris = torus()
    a, b, _ = tris[0]
    tip = tuple(single(3 * v) for v in a)
    return tris + [(a, b, tip)]


def degenerate():
    """A strip of squares with degenerate triangles: a sliver with its
    corners in a line along the strip's lower side, beside the long face
    over that side, and triangles with two or three corners at one place."""
    tris = grid(2, 1)
    lower = [t for t in tris if t[0][1] == 0 and t[1][1] == 0]
    a, b, _ = lower[0]
    middle = tuple((p + q) / 2 for p, q in zip(a, b))
    tris.append((a, middle, b))  # along a-b the other way than the face over it
    tris.append((b, b, (9.0, 9.0, 9.0)))
    tris.append(((5.0, 5.0, 5.0),) * 3)
    return tris


def nonfinite():
    """The torus and three triangles with an infinity or NaN corner."""
    tris = torus()
    inf, nan = math.inf, math.nan
    return tris + [((0.0, 0.0, 0.0), (inf, 1.0, 0.0), (0.0, 1.0, 0.0)),
                   ((nan, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)),
                   ((0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, -inf, 0.0))]


def two_tori():
    """The torus and a copy moved by 10 along x (to the nearest single
    values, the same for every corner at one place): two parts."""
    tris = torus()
    return tris + [tuple((single(x + 10), y, z) for x, y, z in t) for t in tris]


CASES = {"torus": torus, "grid": lambda: grid(4, 3), "flipped": flipped, "fin": fin,
         "degenerate": degenerate, "nonfinite": nonfinite, "two_tori": two_tori}


def text(v):
    """A number text that reads back as the single value v."""
    if math.isnan(v):
        return "+NAN"
    if math.isinf(v):
        return "+INF" if v > 0 else "-INF"
    return repr(v)


def write_tri(tris, path):
    """Each triangle as a record: its corners, a normal of (0, 0, 1) and a
    texture coordinate of (0, 0) at each."""
    with open(path, "w") as f:
        for t in tris:
            values = [text(v) for corner in t for v in corner]
            f.write(" ".join(values + ["0", "0", "1"] * 3 + ["0"] * 6) + "\n")
