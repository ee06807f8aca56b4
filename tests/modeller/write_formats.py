#!/usr/bin/env python3
"""Writes a TRIANGLE file as binary STL, OBJ or binary PLY from the exact
values of exact.py, the way the converter's outputs are laid out. A test
development aid: it lets the Blender checks run before (or apart from)
the converter, and shows that a failing check is the converter's fault
and not the importer's.

    write_formats.py INPUT.tri OUTPUT.(stl|obj|ply) [--weld]
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exact  # noqa: E402


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def normal(t):
    (ax, ay, az), (bx, by, bz), (cx, cy, cz) = t
    u = (bx - ax, by - ay, bz - az)
    v = (cx - ax, cy - ay, cz - az)
    n = (u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0])
    length = sum(x * x for x in n) ** 0.5
    return tuple(x / length for x in n) if 0 < length < float("inf") else (0.0, 0.0, 0.0)


def write_stl(tris, path):
    with open(path, "wb") as f:
        f.write(b"written by write_formats.py".ljust(80, b" "))
        f.write(struct.pack("<I", len(tris)))
        for t in tris:
            n = [f32(x) for x in normal(t)]
            f.write(struct.pack("<12fH", *n, *[x for c in t for x in c], 0))


def corners_and_faces(tris, weld):
    """Vertices and 0-based faces; with weld, equal corners share one
    vertex, numbered in first-seen order (+0 equals -0, NaN nothing)."""
    if not weld:
        return [c for t in tris for c in t], [(3 * i, 3 * i + 1, 3 * i + 2) for i in range(len(tris))]
    index, verts, faces = {}, [], []
    for t in tris:
        face = []
        for c in t:
            key = c if all(x == x for x in c) else object()
            if key not in index:
                index[key] = len(verts)
                verts.append(c)
            face.append(index[key])
        faces.append(tuple(face))
    return verts, faces


def write_obj(tris, path, weld):
    verts, faces = corners_and_faces(tris, weld)
    with open(path, "w", newline="\n") as f:
        f.write("# written by write_formats.py\n")
        for v in verts:
            f.write("v %s %s %s\n" % tuple(repr(f32(x)) for x in v))
        for a, b, c in faces:
            f.write("f %d %d %d\n" % (a + 1, b + 1, c + 1))


def write_ply(tris, path, weld):
    verts, faces = corners_and_faces(tris, weld)
    header = ("ply\nformat binary_little_endian 1.0\ncomment written by write_formats.py\n"
              "element vertex %10d\nproperty float x\nproperty float y\nproperty float z\n"
              "element face %10d\nproperty list uchar int vertex_indices\nend_header\n"
              % (len(verts), len(faces)))
    with open(path, "wb") as f:
        f.write(header.encode("ascii"))
        for v in verts:
            f.write(struct.pack("<3f", *v))
        for face in faces:
            f.write(struct.pack("<B3i", 3, *face))


def main():
    src, dst = sys.argv[1], sys.argv[2]
    weld = "--weld" in sys.argv[3:]
    tris = exact.triangles(src)
    ext = os.path.splitext(dst)[1].lower()
    if ext == ".stl":
        write_stl(tris, dst)
    elif ext == ".obj":
        write_obj(tris, dst, weld)
    elif ext == ".ply":
        write_ply(tris, dst, weld)
    else:
        sys.exit("write_formats.py: unknown extension %r" % ext)


if __name__ == "__main__":
    main()
