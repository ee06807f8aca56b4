"""Imports one converted file in Blender and checks it against the exact
values of its TRIANGLE input. Run by modeller.sh:

    blender -b --factory-startup --python-exit-code 2 --python import_check.py -- \
        FILE.(stl|obj|ply|glb) INPUT.tri [--weld] [--no-normals] [--no-uv]
        [--vertices N] [--normals-within D] [--axes A,B,C] [--facing-out]

Checks: one mesh object, placed without any transform; one triangle per
input record, in order; every corner of every triangle equal, bit for bit
in single precision, to the exact value of its input text (so -0 stays -0
and subnormals stay subnormal). Without --weld, OBJ and PLY give three
vertices per triangle; with it, one vertex per distinct corner, in
first-seen order (+0 and -0 alike, a NaN never shared): for OBJ a
distinct position, for PLY a distinct row of all the written values.
--vertices N also asks for exactly N vertices. STL carries no sharing, so
its vertex count is not checked (the importer joins equal corners itself).

OBJ and PLY also carry each corner's texture coordinate, unless --no-uv:
one UV layer whose every corner holds the exact single values of its
input (after --weld those of the first equal one). OBJ carries each
corner's normal, unless --no-normals: the mesh has custom normals, every
face is smooth, and each corner's normal, as Blender works it out, lies
within D (default 0.015) of the unit vector along the input's normal.
Without normals the faces are flat and there are no custom normals; the
PLY importer reads no normals, so they are not checked there.

Things the importers do are expected (see as_imported, uv_as_imported
and normal_as_imported): the STL and PLY importers turn a corner holding
an infinity or NaN into (0, 0, 0), and the STL importer turns -0 into +0.
The PLY importer clamps an infinite texture coordinate to the largest
finite single and turns a pair holding a NaN into (0, 0). Blender keeps
each custom normal as two 16-bit angles from the corner's own normal
(steps of about 5e-5), averages the nearly equal normals of corners that
share a vertex and smooth edges (up to a few hundredths apart), and
gives a corner whose normal it cannot scale to length 1 its own normal
instead (checked where the corner's vertex has one face and that face a
normal of length 1: the face's normal). Exit status 0 when every check
holds, 1 otherwise.

--axes A,B,C says that the file was written with quorvel's option of
that name: the expected values are the input's, each position and normal
taken from the named axes with their signs, and where the mapping mirrors,
the second and third corner of each triangle swapped. --facing-out also
checks that every face, as Blender works out its normal from the order
of its corners, faces the way its corners' normals say (a positive dot
product with each of them), as it does for a closed mesh whose normals
point outward.

A .glb file is checked for its positions alone, as the glTF importer
makes them: turned from glTF's Y-up to Blender's Z-up, (x, y, z) becoming
(x, -z, y), without the triangles the converter leaves out (a position,
or a written texture coordinate, that is not finite). With --weld (and
--no-normals --no-uv, so that a vertex is a distinct position) the
importer also drops a triangle that uses one vertex twice or the same
vertices as an earlier one.
"""
import math
import os
import struct
import sys

import bpy

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exact  # noqa: E402

FLT_MAX = (2 - 2 ** -23) * 2 ** 127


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


def turned(records, mapping):
    """The records as --axes=mapping writes them: per output axis the input
    axis named, its sign flipped for a '-'; corners 2 and 3 swapped when
    the mapping mirrors (an odd number of swaps and sign changes)."""
    axes = [("xyz".index(part[-1]), part.startswith("-")) for part in mapping.split(",")]
    swaps = sum(1 for i, (k, _) in enumerate(axes) if k == i) == 1
    mirror = (swaps + sum(neg for _, neg in axes)) % 2 == 1

    def point(v):
        return tuple(-v[k] if neg else v[k] for k, neg in axes)

    order = (0, 2, 1) if mirror else (0, 1, 2)
    return [(tuple(point(pos[c]) for c in order), tuple(point(nrm[c]) for c in order),
             tuple(uv[c] for c in order)) for pos, nrm, uv in records]


def finite(values):
    return all(math.isfinite(x) for v in values for x in v)


def kept_faces(of):
    """The welded triangles the glTF importer keeps: none that uses one
    vertex twice or the same vertices as an earlier one."""
    seen, kept = set(), []
    for t in range(len(of) // 3):
        face = frozenset(of[3 * t:3 * t + 3])
        if len(face) == 3 and face not in seen:
            seen.add(face)
            kept.append(t)
    return kept


def uv_as_imported(uv, ext):
    """What the importer makes of an exact texture coordinate: the PLY
    importer turns a pair holding a NaN into (0, 0) and an infinity into
    the largest finite single of its sign; the OBJ importer keeps them."""
    if ext != ".ply":
        return uv
    if any(math.isnan(x) for x in uv):
        return (0.0, 0.0)
    return tuple(math.copysign(FLT_MAX, x) if math.isinf(x) else x for x in uv)


def f32(x):
    """x rounded to single precision, infinite beyond the largest single."""
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def normal_as_imported(n):
    """The unit vector Blender makes of an exact normal, or None when it
    cannot make one and takes the corner's own normal instead: its squared
    length, worked out in single precision, is not finite or at most 1e-35
    (zero, too short, too long, or holding an infinity or NaN)."""
    square = f32(f32(f32(n[0] * n[0]) + f32(n[1] * n[1])) + f32(n[2] * n[2]))
    if not (f32(1e-35) < square < math.inf):
        return None
    length = math.sqrt(sum(x * x for x in n))
    return tuple(x / length for x in n)


def welded(keys, weld):
    """For each corner, the corner whose values it takes (with weld the
    first equal one, else itself), and the number of distinct vertices."""
    of = exact.welded(keys) if weld else list(range(len(keys)))
    return of, len(set(of))


def distance(a, b):
    return math.sqrt(sum((x - y) ** 2 for x, y in zip(a, b)))


class Report:
    def __init__(self):
        self.failures = 0

    def check(self, ok, what):
        if not ok:
            self.failures += 1
            if self.failures <= 20:
                print("FAILED:", what)
        return ok


class Expected:
    """What the imported mesh should hold, from the exact values of the
    input alone: per corner (three per record, in order) its position,
    texture coordinate and normal as the importer makes them, the number
    of each corner's first equal one (welded vertices are numbered in
    that order) and the vertex count."""

    def __init__(self, source, ext, weld, normals, uv, axes=None):
        records = exact.records(source)
        if axes:
            records = turned(records, axes)
        if ext == ".glb":
            records = [r for r in records if finite(r[0]) and (not uv or finite(r[2]))]
        pos = [c for r in records for c in r[0]]
        nrm = [n for r in records for n in r[1]]
        tex = [t for r in records for t in r[2]]
        self.faces = [r[0] for r in records]
        if ext == ".ply":
            # One row a vertex: all its written values must be equal.
            rows = [p + (nrm[i] if normals else ()) + (tex[i] if uv else ()) for i, p in enumerate(pos)]
            self.of, self.vertices = welded(rows, weld)
            nrm_of = uv_of = self.of
        elif ext == ".glb":
            if weld and (normals or uv):
                raise SystemExit("import_check.py: a welded .glb with --no-normals --no-uv only")
            self.of, self.vertices = welded(pos, weld)
            nrm_of = uv_of = self.of
        else:
            # OBJ: positions, normals and texture coordinates each on their own.
            self.of, self.vertices = welded(pos, weld)
            nrm_of, _ = welded(nrm, weld)
            uv_of, _ = welded(tex, weld)
        self.pos = [as_imported(pos[k], ext) for k in self.of]
        self.uv = [uv_as_imported(tex[k], ext) for k in uv_of]
        self.normal = [normal_as_imported(nrm[k]) for k in nrm_of]
        self.asked = None  # a vertex count asked for besides
        self.shared_pos = [self.pos[i] for i, k in enumerate(self.of) if k == i]
        if ext == ".glb" and weld:
            keep = kept_faces(self.of)
            self.faces = [self.faces[t] for t in keep]
            self.pos = [self.pos[3 * t + j] for t in keep for j in range(3)]

    def shared(self):
        """The positions of the vertices, in first-seen order."""
        return self.shared_pos


def check_positions(r, mesh, want, ext):
    co = [tuple(v.co) for v in mesh.vertices]
    r.check(len(mesh.polygons) == len(want.faces),
            "%d faces, want %d" % (len(mesh.polygons), len(want.faces)))
    for i, poly in enumerate(mesh.polygons[:len(want.faces)]):
        got = [co[k] for k in poly.vertices]
        if not r.check(len(got) == 3, "face %d has %d corners" % (i + 1, len(got))):
            continue
        for j in range(3):
            w = want.pos[3 * i + j]
            r.check(all(same(g, x) for g, x in zip(got[j], w)),
                    "face %d corner %d: %s, want %s" % (i + 1, j + 1, show(got[j]), show(w)))
    if ext == ".stl":
        return
    r.check(len(co) == want.vertices, "%d vertices, want %d" % (len(co), want.vertices))
    if want.asked is not None:
        r.check(len(co) == want.asked, "%d vertices, want %d" % (len(co), want.asked))
    for k, (g, w) in enumerate(zip(co, want.shared())):
        r.check(all(same(a, b) for a, b in zip(g, w)),
                "vertex %d: %s, want %s (first-seen order)" % (k + 1, show(g), show(w)))


def corners(mesh, want):
    """(face, corner, loop index, expected corner number) of every triangle."""
    for i, poly in enumerate(mesh.polygons[:len(want.faces)]):
        if poly.loop_total == 3:
            for j, loop in enumerate(poly.loop_indices):
                yield i, j, loop, 3 * i + j


def check_uvs(r, mesh, want, uv):
    layers = len(mesh.uv_layers)
    if not r.check(layers == (1 if uv else 0), "%d UV layers, want %d" % (layers, 1 if uv else 0)) or not uv:
        return
    data = mesh.uv_layers[0].data
    for i, j, loop, k in corners(mesh, want):
        got = tuple(data[loop].uv)
        r.check(all(same(g, w) for g, w in zip(got, want.uv[k])),
                "face %d corner %d: texture coordinate %s, want %s"
                % (i + 1, j + 1, show(got), show(want.uv[k])))


def check_normals(r, mesh, want, normals, within):
    """Returns the largest distance seen and the corners left unchecked."""
    smooth = sum(p.use_smooth for p in mesh.polygons)
    if not normals:
        r.check(not mesh.has_custom_normals, "custom normals, though none were written")
        r.check(smooth == 0, "%d smooth faces, want none" % smooth)
        return 0.0, 0
    r.check(mesh.has_custom_normals, "no custom normals")
    r.check(smooth == len(mesh.polygons), "%d of %d faces smooth" % (smooth, len(mesh.polygons)))
    mesh.calc_normals_split()
    faces_of = {}
    for p in mesh.polygons:
        for v in p.vertices:
            faces_of[v] = faces_of.get(v, 0) + 1
    largest, unchecked = 0.0, 0
    for i, j, loop, k in corners(mesh, want):
        w = want.normal[k]
        if w is None and faces_of[mesh.loops[loop].vertex_index] == 1:
            # Blender's own normal of a corner of a lone vertex: its face's,
            # worked out in single precision from the positions checked
            # above, when the face has one (neither too small nor too large).
            face = tuple(mesh.polygons[i].normal)
            if abs(distance(face, (0, 0, 0)) - 1) < 1e-6:
                w = face
        if w is None:
            unchecked += 1
            continue
        got = tuple(mesh.loops[loop].normal)
        d = distance(got, w)
        largest = max(largest, d)
        r.check(d <= within, "face %d corner %d: normal %r, want %r (%.3g away)" % (i + 1, j + 1, got, w, d))
    return largest, unchecked


def check_facing(r, mesh):
    """Every face's own normal, from the order of its corners, on the side
    of each of its corners' normals."""
    mesh.calc_normals_split()
    against = 0
    for poly in mesh.polygons:
        face = poly.normal
        if any(face.dot(mesh.loops[loop].normal) <= 0 for loop in poly.loop_indices):
            against += 1
    r.check(against == 0, "%d of %d faces wound against their normals" % (against, len(mesh.polygons)))


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    path, source, options = args[0], args[1], args[2:]
    weld = "--weld" in options
    normals, uv = "--no-normals" not in options, "--no-uv" not in options
    within = float(options[options.index("--normals-within") + 1]) if "--normals-within" in options else 0.015
    bpy.ops.wm.read_factory_settings(use_empty=True)
    ext = import_file(path)
    axes = options[options.index("--axes") + 1] if "--axes" in options else None
    want = Expected(source, ext, weld, normals, uv, axes)
    if "--vertices" in options:
        want.asked = int(options[options.index("--vertices") + 1])
    r = Report()

    meshes = [o for o in bpy.context.scene.objects if o.type == "MESH"]
    if not r.check(len(meshes) == 1, "%d mesh objects, want 1" % len(meshes)):
        return r
    obj = meshes[0]
    identity = [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]
    r.check([list(row) for row in obj.matrix_world] == identity,
            "the object is transformed: %s" % [list(row) for row in obj.matrix_world])
    mesh = obj.data
    check_positions(r, mesh, want, ext)
    note = ""
    if ext in (".obj", ".ply"):
        check_uvs(r, mesh, want, uv)
    if ext == ".obj":
        largest, unchecked = check_normals(r, mesh, want, normals, within)
        if "--facing-out" in options:
            check_facing(r, mesh)
        if normals:
            note = ", normals within %.2g of those expected (%d left to Blender)" % (largest, unchecked)
    print("%s: %s: %d faces, %d vertices%s, %d failures"
          % ("ok" if r.failures == 0 else "FAILED", os.path.basename(path),
             len(mesh.polygons), len(mesh.vertices), note, r.failures))
    return r


if __name__ == "__main__":
    sys.exit(0 if main().failures == 0 else 1)
