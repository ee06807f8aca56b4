#!/usr/bin/env python3
"""Writes a TRIANGLE file as binary STL, OBJ or binary PLY from the exact
values of exact.py, the way the converter's outputs are laid out. A test
development aid: it lets the Blender checks run before (or apart from)
the converter, and shows that a failing check is the converter's fault
and not the importer's.

    write_formats.py [options] INPUT.tri OUTPUT.(stl|obj|ply)

The options are the converter's, in any place: --weld, -f FORMAT,
--no-normals, --no-uv, --quiet (nothing to leave out here), "--".
OBJ and PLY carry each corner's normal and texture coordinate unless left
out, OBJ with "s 1" before the faces when it has normals; with --weld, OBJ
merges its "v", "vt" and "vn" lines each on their own and PLY merges whole
vertex rows (+0 equals -0, NaN nothing). Text that is not a number stops
the conversion with status 3, the records before it written, as the
converter does; values after the last whole record are ignored with a
message, status 0. So the add-on checks can run against this writer too,
as their converter.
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


def table(values, weld):
    """The lines of one kind and each corner's number in them, from 0: with
    weld, equal values share one line (+0 equals -0, the line keeps the
    first; a value holding a NaN matches nothing), in first-seen order."""
    if not weld:
        return list(values), list(range(len(values)))
    first = exact.welded(values)
    number = {k: n for n, k in enumerate(sorted(set(first)))}
    return [values[k] for k in sorted(number)], [number[k] for k in first]


def corner_lists(records, normals, uv):
    """The positions, normals and texture coordinates of every corner, in
    order; the last two empty when left out."""
    pos = [c for r in records for c in r[0]]
    nrm = [n for r in records for n in r[1]] if normals else []
    tex = [t for r in records for t in r[2]] if uv else []
    return pos, nrm, tex


def write_obj(records, path, weld, normals, uv):
    pos, nrm, tex = corner_lists(records, normals, uv)
    tables = [(tag, table(values, weld)) for tag, values in (("v", pos), ("vt", tex), ("vn", nrm)) if values]
    written = [0] * len(tables)  # lines of each kind written so far
    with open(path, "w", newline="\n") as f:
        f.write("# written by write_formats.py\n")
        if normals:
            f.write("s 1\n")
        for t in range(len(records)):
            refs = []
            for k, (tag, (lines, of)) in enumerate(tables):
                numbers = of[3 * t:3 * t + 3]
                for n in numbers:
                    while written[k] <= n:
                        f.write("%s %s\n" % (tag, " ".join(repr(f32(x)) for x in lines[written[k]])))
                        written[k] += 1
                refs.append([n + 1 for n in numbers])
            if normals and not uv:
                refs.insert(1, ["", "", ""])
            f.write("f %s\n" % " ".join("/".join(str(r[j]) for r in refs) for j in range(3)))


def write_ply(records, path, weld, normals, uv):
    pos, nrm, tex = corner_lists(records, normals, uv)
    rows = [p + (nrm[i] if nrm else ()) + (tex[i] if tex else ()) for i, p in enumerate(pos)]
    verts, of = table(rows, weld)
    names = ["x", "y", "z"] + (["nx", "ny", "nz"] if normals else []) + (["s", "t"] if uv else [])
    header = ("ply\nformat binary_little_endian 1.0\ncomment written by write_formats.py\n"
              "element vertex %10d\n%selement face %10d\n"
              "property list uchar int vertex_indices\nend_header\n"
              % (len(verts), "".join("property float %s\n" % n for n in names), len(records)))
    with open(path, "wb") as f:
        f.write(header.encode("ascii"))
        for v in verts:
            f.write(struct.pack("<%df" % len(v), *v))
        for t in range(len(records)):
            f.write(struct.pack("<B3i", 3, *of[3 * t:3 * t + 3]))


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
    records = [exact.split(r) for r in records]
    normals, uv = "--no-normals" not in options, "--no-uv" not in options
    ext = "." + next((o[3:] for o in options if o.startswith("-f ")), os.path.splitext(dst)[1][1:].lower())
    if ext == ".stl":
        write_stl([r[0] for r in records], dst)
    elif ext == ".obj":
        write_obj(records, dst, weld, normals, uv)
    elif ext == ".ply":
        write_ply(records, dst, weld, normals, uv)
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
