#!/usr/bin/env python3
"""Compares a binary little-endian PLY with float x, y, z vertices and
triangle faces (as MeshLab saves one) with the exact values of a TRIANGLE
file, corner by corner, bit for bit in single precision:

    ply_compare.py SAVED.ply INPUT.tri [--joined]

With --joined the expected corners are those of shared vertices: equal
corners (+0 and -0 alike) take the first one's values, as after --weld or
an importer that joins duplicate vertices (MeshLab does for STL).
Used by meshlab.sh to see what MeshLab made of the converter's files.
Prints each corner that differs; exit status 1 when any does.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exact  # noqa: E402


def read_ply(path):
    with open(path, "rb") as f:
        data = f.read()
    end = data.index(b"end_header\n") + len(b"end_header\n")
    header = data[:end].decode("ascii").split("\n")
    if "format binary_little_endian 1.0" not in header:
        sys.exit("ply_compare.py: %s is not binary little-endian PLY" % path)
    counts = {line.split()[1]: int(line.split()[2]) for line in header if line.startswith("element ")}
    props = [line for line in header if line.startswith("property ")]
    if props[:3] != ["property float x", "property float y", "property float z"] or len(props) != 4:
        sys.exit("ply_compare.py: %s has other vertex properties than float x, y, z" % path)
    nv, nf = counts["vertex"], counts["face"]
    verts = list(struct.iter_unpack("<3f", data[end:end + 12 * nv]))
    faces, p = [], end + 12 * nv
    for _ in range(nf):
        n = data[p]
        faces.append(struct.unpack_from("<%di" % n, data, p + 1))
        p += 1 + 4 * n
    return verts, faces


def bits(x):
    return struct.pack("<f", x)


def joined(tris):
    first, out = {}, []
    for t in tris:
        out.append(tuple(c if any(math.isnan(x) for x in c) else first.setdefault(c, c) for c in t))
    return out


def main():
    verts, faces = read_ply(sys.argv[1])
    want = exact.triangles(sys.argv[2])
    if "--joined" in sys.argv[3:]:
        want = joined(want)
    bad = 0
    if len(faces) != len(want):
        print("%d faces, want %d" % (len(faces), len(want)))
        bad += 1
    for i, (face, tri) in enumerate(zip(faces, want)):
        for j, (k, w) in enumerate(zip(face, tri)):
            g = verts[k]
            if not all((math.isnan(a) and math.isnan(b)) or bits(a) == bits(b) for a, b in zip(g, w)):
                print("face %d corner %d: %r, want %r" % (i + 1, j + 1, g, w))
                bad += 1
    print("%s: %d faces, %d vertices, %d differences" % (os.path.basename(sys.argv[1]), len(faces), len(verts), bad))
    return bad


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
