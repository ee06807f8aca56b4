"""Imports one converted file in Blender and checks it against the exact
values of its TRIANGLE input. Run by modeller.sh:

    blender -b --factory-startup --python-exit-code 2 --python import_check.py -- \
        FILE INPUT.tri [--weld] [--vertices N]

FILE is an .stl, .obj, .ply or .glb file.

Checks: one mesh object, placed without any transform; one triangle per
input record, in order; every corner of every triangle equal, bit for bit
in single precision, to the exact value of its input text (so -0 stays -0
and subnormals stay subnormal). Without --weld, OBJ and PLY give three
vertices per triangle; with it, one vertex per distinct corner, in
first-seen order (+0 and -0 alike, a NaN never shared); --vertices N also asks for exactly N vertices. STL
carries no sharing, so its vertex count is not
checked (the importer joins equal corners itself).

Two things the importers do are expected: the STL and PLY importers turn
a corner holding an infinity or NaN into (0, 0, 0), and the STL importer
turns -0 into +0 (see as_imported). The glTF importer turns the mesh from
glTF's Y-up to Blender's Z-up, (x, y, z) becoming (x, -z, y); the
converter leaves out a triangle with a corner that is not finite; and
with --weld the importer drops a triangle that uses one vertex twice, or
the same vertices as an earlier one. Exit status 0 when every check holds,
1 otherwise.
"""
import math
import os
import struct
import sys

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exact  # noqa: E402


def bits(x):
    return struct.pack("<f", x)


def same(got, want):
    """Bit-for-bit equal single values; any NaN matches any NaN."""
    if math.isnan(want):
        return math.isnan(got)
    return bits(got) == bits(want)


def show(corner):
    return "(%s)" % ", ".join("%r [%s]" % (x, bits(x)[::-1].hex()) for x in corner)


def import_file(path):
    ext = os.path.splitext(path)[1].lower()
    if ext == ".stl":
        bpy.ops.import_mesh.stl(filepath=path)
    elif ext == ".obj":
        # Without these the importer turns the model from Y-up to Z-up.
        bpy.ops.wm.obj_import(filepath=path, forward_axis="Y", up_axis="Z")
    elif ext == ".ply":
        bpy.ops.import_mesh.ply(filepath=path)
    elif ext == ".glb":
        # The importer of 3.4 reads the file's normals with numpy.bool,
        # which numpy 1.24 no longer has.
        import numpy
        if not hasattr(numpy, "bool"):
            numpy.bool = bool
        bpy.ops.import_scene.gltf(filepath=path)
    else:
        raise SystemExit("import_check.py: unknown extension %r" % ext)
    return ext


def as_imported(corner, ext):
    """What the importer makes of an exact corner. The STL and PLY importers
    replace a corner holding an infinity or NaN by the origin (the OBJ
    importer of 3.4 keeps them). The STL importer also multiplies every
    vertex by its axis matrix, even when that is the identity, and the
    added +0 terms turn -0 into +0."""
    if ext in (".stl", ".ply") and not all(math.isfinite(x) for x in corner):
        return (0.0, 0.0, 0.0)
    if ext == ".stl":
        return tuple(x if x != 0 else 0.0 for x in corner)
    if ext == ".glb":
        return (corner[0], -corner[2], corner[1])
    return corner


def finite(triangle):
    return all(math.isfinite(x) for c in triangle for x in c)


def kept_faces(triangles, of):
    """The faces the glTF importer keeps of welded triangles: none that uses
    a vertex twice or the same vertices as an earlier face."""
    seen, kept = set(), []
    for t in range(len(triangles)):
        face = of[3 * t:3 * t + 3]
        if len(set(face)) == 3 and frozenset(face) not in seen:
            seen.add(frozenset(face))
            kept.append(t)
    return kept


def welded(corners):
    """The shared vertices of --weld in first-seen order, and each corner's
    vertex: +0 and -0 are the same coordinate (the vertex keeps the first
    corner's), and a corner with a NaN matches nothing."""
    index, verts, of = {}, [], []
    for c in corners:
        key = c if not any(math.isnan(x) for x in c) else object()
        if key not in index:
            index[key] = len(verts)
            verts.append(c)
        of.append(index[key])
    return verts, of


class Report:
    def __init__(self):
        self.failures = 0

    def check(self, ok, what):
        if not ok:
            self.failures += 1
            if self.failures <= 20:
                print("FAILED:", what)
        return ok


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    path, source = args[0], args[1]
    weld = "--weld" in args[2:]
    vertices = int(args[args.index("--vertices") + 1]) if "--vertices" in args else None
    bpy.ops.wm.read_factory_settings(use_empty=True)
    ext = import_file(path)
    triangles = list(exact.triangles(source))
    if ext == ".glb":
        triangles = [t for t in triangles if finite(t)]
    corners = [c for t in triangles for c in t]
    if weld:
        shared, of = welded(corners)
        shared = [as_imported(c, ext) for c in shared]
        corners = [shared[k] for k in of]
    else:
        corners = [as_imported(c, ext) for c in corners]
    want = [tuple(corners[i:i + 3]) for i in range(0, len(corners), 3)]
    if weld and ext == ".glb":
        want = [want[t] for t in kept_faces(triangles, of)]
    r = Report()

    meshes = [o for o in bpy.context.scene.objects if o.type == "MESH"]
    if not r.check(len(meshes) == 1, "%d mesh objects, want 1" % len(meshes)):
        return r
    obj = meshes[0]
    identity = [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]
    r.check([list(row) for row in obj.matrix_world] == identity,
            "the object is transformed: %s" % [list(row) for row in obj.matrix_world])
    mesh = obj.data
    co = [tuple(v.co) for v in mesh.vertices]
    r.check(len(mesh.polygons) == len(want),
            "%d faces, want %d" % (len(mesh.polygons), len(want)))
    for i, (poly, tri) in enumerate(zip(mesh.polygons, want)):
        got = [co[k] for k in poly.vertices]
        if not r.check(len(got) == 3, "face %d has %d corners" % (i + 1, len(got))):
            continue
        for j in range(3):
            r.check(all(same(g, w) for g, w in zip(got[j], tri[j])),
                    "face %d corner %d: %s, want %s" % (i + 1, j + 1, show(got[j]), show(tri[j])))

    if ext != ".stl":
        expect = shared if weld else corners
        r.check(len(co) == len(expect), "%d vertices, want %d" % (len(co), len(expect)))
        if vertices is not None:
            r.check(len(co) == vertices, "%d vertices, want %d" % (len(co), vertices))
        if weld:
            for k, (g, w) in enumerate(zip(co, expect)):
                r.check(all(same(a, b) for a, b in zip(g, w)),
                        "vertex %d: %s, want %s (first-seen order)" % (k + 1, show(g), show(w)))
    print("%s: %s: %d faces, %d vertices, %d failures"
          % ("ok" if r.failures == 0 else "FAILED", os.path.basename(path),
             len(mesh.polygons), len(co), r.failures))
    return r


if __name__ == "__main__":
    sys.exit(0 if main().failures == 0 else 1)
