#!/usr/bin/env python3
"""Writes a TRIANGLE file as binary STL, OBJ or binary PLY from the exact
values of exact.py, the way the converter's outputs are laid out. A test
development aid: it lets the Blender checks run before (or apart from)
the converter, and shows that a failing check is the converter's fault
and not the importer's.

    write_formats.py [options] INPUT.tri OUTPUT.(stl|obj|ply)

The options are the converter's, in any place: --weld, -f FORMAT,
--no-normals, --no-uv (OBJ), --quiet (nothing to leave out here), "--".
OBJ carries each corner's normal ("vn") and texture coordinates ("vt")
unless left out, with "s 1" before the first face when it has normals;
--weld shares equal "v", "vt" and "vn" lines, each kind on its own. Text
that is not a number stops the conversion with status 3, the records
before it written, as the converter does; values after the last whole
record are ignored with a message, status 0.
So the add-on checks can run against this writer too, as their
converter.
"""
import os
import re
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


def shared(items, weld):
    """The distinct items in first-seen order and each item's number from
    0; without weld every item is its own. Equal items share one number
    (+0 equals -0), an item holding a NaN matches nothing."""
    if not weld:
        return list(items), list(range(len(items)))
    index, out, of = {}, [], []
    for item in items:
        key = item if all(x == x for x in item) else object()
        if key not in index:
            index[key] = len(out)
            out.append(item)
        of.append(index[key])
    return out, of


def corners_and_faces(tris, weld):
    """Vertices and 0-based faces; with weld, equal corners share one
    vertex, numbered in first-seen order (+0 equals -0, NaN nothing)."""
    verts, of = shared([c for t in tris for c in t], weld)
    return verts, [tuple(of[3 * i:3 * i + 3]) for i in range(len(tris))]


def write_obj(records, path, weld, normals=True, uv=True):
    corners = [c for r in records for c in exact.corners(r)]
    kinds = [("v", 0)] + [("vt", 2)] * uv + [("vn", 1)] * normals
    lines, numbers = [], []
    for prefix, k in kinds:
        items, of = shared([c[k] for c in corners], weld)
        lines += ["%s %s\n" % (prefix, " ".join(repr(f32(x)) for x in item)) for item in items]
        numbers.append(of)
    faces = []
    for i in range(len(corners)):
        n = [str(of[i] + 1) for of in numbers]
        if normals and not uv:
            n.insert(1, "")
        faces.append("/".join(n))
    with open(path, "w", newline="\n") as f:
        f.write("# written by write_formats.py\n")
        f.writelines(lines)
        if normals and faces:
            f.write("s 1\n")
        for i in range(0, len(faces), 3):
            f.write("f %s\n" % " ".join(faces[i:i + 3]))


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


def read_values(path):
    with open(path, "rb") as f:
        return f.read().split(b"\x1a")[0].split()


def read(path):
    """The whole records before the first text that is not a number, and
    where that text starts, "LINE:COL" (None when there is none)."""
    with open(path, "rb") as f:
        text = f.read().split(b"\x1a")[0].decode("ascii", "replace")
    values = []
    for line, content in enumerate(text.split("\n"), 1):
        for m in re.finditer(r"\S+", content.replace("\r", "")):
            try:
                values.append(exact.single(m.group()))
            except ValueError:
                whole = len(values) - len(values) % 24
                return [values[i:i + 24] for i in range(0, whole, 24)], "%d:%d" % (line, m.start() + 1)
    return [values[i:i + 24] for i in range(0, len(values) - 23, 24)], None


def main():
    args, names, options = sys.argv[1:], [], set()
    while args:
        a = args.pop(0)
        if a == "--":
            names += args
            break
        if a == "-f":
            options.add("-f " + args.pop(0))
        elif a.startswith("-"):
            options.add(a)
        else:
            names.append(a)
    src, dst = names[:2]
    weld = "--weld" in options
    try:
        records, bad = read(src)
    except OSError as ex:
        sys.stderr.write("quorvel: %s: cannot open: %s\n" % (src, ex.strerror))
        sys.exit(2)
    tris = [tuple(c[0] for c in exact.corners(r)) for r in records]
    ext = "." + next((o[3:] for o in options if o.startswith("-f ")), os.path.splitext(dst)[1][1:].lower())
    if ext == ".stl":
        write_stl(tris, dst)
    elif ext == ".obj":
        write_obj(records, dst, weld, "--no-normals" not in options, "--no-uv" not in options)
    elif ext == ".ply":
        write_ply(tris, dst, weld)
    else:
        sys.exit("write_formats.py: unknown extension %r" % ext)
    left = len(read_values(src)) % 24 if bad is None else 0
    if left:
        sys.stderr.write("quorvel: %s: %d values after the last whole record ignored\n" % (src, left))
    if bad is not None:
        sys.stderr.write("quorvel: %s:%s: text that is not a number (%d records written)\n"
                         % (src, bad, len(records)))
        sys.exit(3)


if __name__ == "__main__":
    main()
