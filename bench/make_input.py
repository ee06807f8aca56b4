#!/usr/bin/env python3
"""Writes a renderer-like TRIANGLE file to standard output.

The scene is a row of tessellated tori. Each torus is a grid of quads, each
quad two triangles, and each triangle one record of 24 numbers: the three
corners (x y z each), their unit normals, and their uv coordinates. One
record per line, numbers separated by single blanks.

    make_input.py [-n RECORDS] [--style g|f|e] [--crlf] [--seed N]

The same arguments give the same bytes on any machine with the same libm.
"""

import argparse
import math
import random
import sys

STYLES = {"g": "%g", "f": "%f", "e": "%e"}


def torus(rng):
    """The placement and grid of one torus, drawn from rng."""
    major = rng.uniform(1.0, 20.0)
    return {
        "centre": [rng.uniform(-40.0, 40.0) for _ in range(3)],
        "major": major,
        "minor": rng.uniform(0.1, major / 2),
        "turn": rng.uniform(0.0, 2 * math.pi),
        "nu": rng.choice([24, 48, 96, 128]),
        "nv": rng.choice([12, 24, 48]),
    }


def grid_texts(shape, fmt):
    """Texts of the positions, normals and uvs of every grid point."""
    nu, nv = shape["nu"], shape["nv"]
    cx, cy, cz = shape["centre"]
    cos_t, sin_t = math.cos(shape["turn"]), math.sin(shape["turn"])
    three, two = " ".join([fmt] * 3), " ".join([fmt] * 2)
    pos, nrm, uv = {}, {}, {}
    for i in range(nu + 1):
        a = 2 * math.pi * i / nu
        for j in range(nv + 1):
            b = 2 * math.pi * j / nv
            # Normal of the tube surface, turned about the z axis.
            nx, ny, nz = math.cos(a) * math.cos(b), math.sin(a) * math.cos(b), math.sin(b)
            nx, ny = cos_t * nx - sin_t * ny, sin_t * nx + cos_t * ny
            ring = shape["major"]
            rx, ry = cos_t * math.cos(a) - sin_t * math.sin(a), sin_t * math.cos(a) + cos_t * math.sin(a)
            r = shape["minor"]
            pos[i, j] = three % (cx + ring * rx + r * nx, cy + ring * ry + r * ny, cz + r * nz)
            nrm[i, j] = three % (nx, ny, nz)
            uv[i, j] = two % (i / nu, j / nv)
    return pos, nrm, uv


def records(shape, fmt, eol):
    """The record lines of one torus, two triangles per quad."""
    pos, nrm, uv = grid_texts(shape, fmt)
    lines = []
    for i in range(shape["nu"]):
        for j in range(shape["nv"]):
            a, b, c, d = (i, j), (i + 1, j), (i + 1, j + 1), (i, j + 1)
            for tri in ((a, b, c), (a, c, d)):
                parts = [pos[k] for k in tri] + [nrm[k] for k in tri] + [uv[k] for k in tri]
                lines.append(" ".join(parts) + eol)
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("-n", "--records", type=int, default=1000, help="records to write")
    parser.add_argument("--style", choices=sorted(STYLES), default="g", help="printf style")
    parser.add_argument("--crlf", action="store_true", help="end lines with CR LF")
    parser.add_argument("--seed", type=int, default=1, help="seed of the scene")
    args = parser.parse_args()

    rng = random.Random(args.seed)
    fmt, eol = STYLES[args.style], "\r\n" if args.crlf else "\n"
    out = sys.stdout.buffer
    left = max(args.records, 0)
    try:
        while left > 0:
            lines = records(torus(rng), fmt, eol)[:left]
            out.write("".join(lines).encode("ascii"))
            left -= len(lines)
        out.flush()
    except BrokenPipeError:
        sys.stderr.close()  # the reader stopped early; nothing to report


if __name__ == "__main__":
    main()
