#!/usr/bin/env python3
"""Writes a tessellated torus as a TRIANGLE file, the example input.

Each record holds 24 numbers: the three corners (x y z each), the unit
normal at each corner, and the (u, v) texture coordinates of each corner.
One record per line, CR LF line ends, as a DOS-era renderer writes them.

    python3 make_torus.py [rings] [sides] > torus.tri
"""
import math
import sys


def corner(i, j, rings, sides, big=2.0, small=0.5):
    u = 2 * math.pi * i / rings
    v = 2 * math.pi * j / sides
    normal = (math.cos(u) * math.cos(v), math.sin(u) * math.cos(v), math.sin(v))
    centre = (big * math.cos(u), big * math.sin(u), 0.0)
    point = tuple(c + small * n for c, n in zip(centre, normal))
    return point, normal, (i / rings, j / sides)


def triangles(rings, sides):
    for i in range(rings):
        for j in range(sides):
            a = corner(i, j, rings, sides)
            b = corner(i + 1, j, rings, sides)
            c = corner(i + 1, j + 1, rings, sides)
            d = corner(i, j + 1, rings, sides)
            yield a, b, c
            yield a, c, d


def record(tri):
    values = [x for k in range(3) for corner in tri for x in corner[k]]
    return " ".join("%g" % (0.0 if abs(v) < 5e-7 else v) for v in values)


def main():
    rings = int(sys.argv[1]) if len(sys.argv) > 1 else 12
    sides = int(sys.argv[2]) if len(sys.argv) > 2 else 8
    out = sys.stdout.buffer
    for tri in triangles(rings, sides):
        out.write(record(tri).encode("ascii") + b"\r\n")


if __name__ == "__main__":
    main()
