#!/usr/bin/env python3
"""The --stats report of one mesh (meshes.py) against the figures worked
out here in exact arithmetic, and against independent readers of the
converter's files, each for the figures it defines the same way:

    stats_check.py QUORVEL CASE

- here: every figure. Positions welded by value (+0 and -0 equal), faces
  the finite triangles over three positions, edges and their faces, parts
  by a walk over faces through shared edges; the volume as an exact
  rational sum; areas from the exact square of each cross product.
- Open3D (python3-open3d), from a PLY of every corner apart, welded by
  Open3D itself after triangles with a non-finite corner are dropped, and
  triangles over a repeated vertex then removed: positions, edges, open and
  non-manifold edges, parts (clusters of triangles through edges), closed,
  area, volume where it is defined.
- VTK (python3-vtk9), from the STL, which its reader welds (dropping the
  triangles left with a repeated point): positions, edges, open and
  non-manifold edges, parts (its regions join faces through points, the
  same here, where no two faces meet at a corner alone), area, volume where
  defined, bounds. Not for the case with non-finite corners.
- admesh, from the STL, with its exact edge check and normal directions:
  facets, bounds (printed to 6 decimals), open edges (the sum over facets of
  their edges without a neighbour), parts and volume where no edge has more
  than two faces; faces turned against their neighbours exactly when it
  reverses facets.

Also: the output and standard output are the same bytes with and without
--stats, the status is 0, and the report is the same for every format.
A failed run prints no report. A reader that is not installed is skipped
with a line saying so; exit 77 when none is.
"""
from fractions import Fraction
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import meshes  # noqa: E402

failures = 0
COUNTS = ("triangles", "non-finite triangles", "degenerate triangles", "distinct positions", "edges",
          "open edges", "non-manifold edges", "edges wound alike", "connected parts")
AXES = "xyz"


def check(ok, what):
    global failures
    if not ok:
        failures += 1
        print("FAILED:", what)


def close_to(got, want, rel):
    return abs(got - want) <= rel * abs(want)


def run(args, cwd=None):
    done = subprocess.run(args, capture_output=True, cwd=cwd)
    return done.returncode, done.stdout, done.stderr


# The figures worked out here.

def cross(t):
    a, b, c = [[Fraction(v) for v in p] for p in t]
    u = [b[k] - a[k] for k in range(3)]
    w = [c[k] - a[k] for k in range(3)]
    return (u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0])


def exact_figures(tris):
    f = {"triangles": len(tris)}
    finite = [t for t in tris if all(math.isfinite(v) for p in t for v in p)]
    f["non-finite triangles"] = len(tris) - len(finite)
    crosses = [cross(t) for t in finite]
    f["degenerate triangles"] = sum(1 for n in crosses if n == (0, 0, 0))
    for k in range(3):
        values = [p[k] for t in finite for p in t]
        f["min " + AXES[k]] = min(values) if values else None
        f["max " + AXES[k]] = max(values) if values else None
    index = {}  # float keys: 0.0 and -0.0 are one key
    faces = []
    for t in finite:
        ids = [index.setdefault(p, len(index)) for p in t]
        if len(set(ids)) == 3:
            faces.append((t, ids))
    f["distinct positions"] = len(index)
    ways = {}
    for n, (_, ids) in enumerate(faces):
        for i in range(3):
            a, b = ids[i], ids[(i + 1) % 3]
            ways.setdefault((min(a, b), max(a, b)), []).append((a < b, n))
    f["edges"] = len(ways)
    f["open edges"] = sum(1 for w in ways.values() if len(w) == 1)
    f["non-manifold edges"] = sum(1 for w in ways.values() if len(w) >= 3)
    f["edges wound alike"] = sum(1 for w in ways.values() if len(w) == 2 and w[0][0] == w[1][0])
    f["connected parts"] = parts(len(faces), ways)
    f["closed"] = bool(ways) and all(len(w) == 2 for w in ways.values())
    f["surface area"] = math.fsum(0.5 * math.sqrt(float(sum(c * c for c in n))) for n in crosses)
    volume = None
    if f["closed"] and f["edges wound alike"] == 0:
        total = Fraction(0)
        for t, _ in faces:
            a = [Fraction(v) for v in t[0]]
            n = cross(((0.0,) * 3, t[1], t[2]))  # corner 2 x corner 3
            total += sum(a[k] * n[k] for k in range(3))
        volume = float(abs(total) / 6)
    f["volume"] = volume
    return f


def parts(count, ways):
    """Faces reached from each other through shared edges."""
    neighbours = [[] for _ in range(count)]
    for w in ways.values():
        for _, n in w:
            neighbours[n].extend(m for _, m in w if m != n)
    seen = [False] * count
    found = 0
    for start in range(count):
        if seen[start]:
            continue
        found += 1
        seen[start] = True
        todo = [start]
        while todo:
            for m in neighbours[todo.pop()]:
                if not seen[m]:
                    seen[m] = True
                    todo.append(m)
    return found


# The report.

def parse_report(text):
    lines = text.decode().splitlines()
    report = {}
    for line in lines:
        m = re.fullmatch(r"([a-z -]+): (\S.*)", line)
        check(m is not None, "report line %r" % line)
        if m:
            report[m.group(1)] = m.group(2)
    return report


def compare_report(report, want):
    for name in COUNTS:
        check(report.get(name) == str(want[name]), "%s: %s, want %s" % (name, report.get(name), want[name]))
    for k in AXES:
        for end in ("min ", "max "):
            label = end + k
            got = report.get(label)
            ok = got == "none" if want[label] is None else got is not None and float(got) == want[label]
            check(ok, "%s: %s, want %s" % (label, got, want[label]))
    check(report.get("closed") == ("yes" if want["closed"] else "no"), "closed: %s" % report.get("closed"))
    area = float(report.get("surface area", "nan"))
    check(close_to(area, want["surface area"], 1e-12), "area %r, want %r" % (area, want["surface area"]))
    got = report.get("volume", "")
    if want["volume"] is None:
        check(got.startswith("none ("), "volume: %s, want none" % got)
    else:
        check(close_to(float(got), want["volume"], 1e-12), "volume %s, want %r" % (got, want["volume"]))


# The independent readers.

def open3d_figures(ply):
    import numpy
    import open3d
    open3d.utility.set_verbosity_level(open3d.utility.VerbosityLevel.Error)
    mesh = open3d.io.read_triangle_mesh(ply)
    corners = numpy.asarray(mesh.vertices)[numpy.asarray(mesh.triangles)]
    mesh.remove_triangles_by_mask(~numpy.isfinite(corners).all(axis=(1, 2)))
    mesh.remove_unreferenced_vertices()
    mesh.remove_duplicated_vertices()
    mesh.remove_degenerate_triangles()
    non_manifold = len(mesh.get_non_manifold_edges(allow_boundary_edges=True))
    f = {"distinct positions": len(mesh.vertices),
         "edges": len(open3d.geometry.LineSet.create_from_triangle_mesh(mesh).lines),
         "non-manifold edges": non_manifold,
         "open edges": len(mesh.get_non_manifold_edges(allow_boundary_edges=False)) - non_manifold,
         "connected parts": len(mesh.cluster_connected_triangles()[1]),
         "closed": len(mesh.triangles) > 0 and mesh.is_edge_manifold(allow_boundary_edges=False),
         "surface area": mesh.get_surface_area()}
    f["volume"] = mesh.get_volume if f["closed"] else None
    return f


def vtk_figures(stl):
    import vtk
    reader = vtk.vtkSTLReader()
    reader.SetFileName(stl)
    reader.Update()
    data = reader.GetOutput()

    def edges(boundary, non_manifold, manifold):
        feature = vtk.vtkFeatureEdges()
        feature.SetInputData(data)
        feature.SetBoundaryEdges(boundary)
        feature.SetNonManifoldEdges(non_manifold)
        feature.SetManifoldEdges(manifold)
        feature.SetFeatureEdges(0)
        feature.Update()
        return feature.GetOutput().GetNumberOfLines()

    extract = vtk.vtkExtractEdges()
    extract.SetInputData(data)
    extract.Update()
    mass = vtk.vtkMassProperties()
    mass.SetInputData(data)
    mass.Update()
    regions = vtk.vtkPolyDataConnectivityFilter()
    regions.SetInputData(data)
    regions.SetExtractionModeToAllRegions()
    regions.Update()
    bounds = data.GetBounds()
    f = {"distinct positions": data.GetNumberOfPoints(), "edges": extract.GetOutput().GetNumberOfLines(),
         "open edges": edges(1, 0, 0), "non-manifold edges": edges(0, 1, 0),
         "connected parts": regions.GetNumberOfExtractedRegions(), "surface area": mass.GetSurfaceArea(),
         "volume": mass.GetVolume}
    for k in range(3):
        f["min " + AXES[k]], f["max " + AXES[k]] = bounds[2 * k], bounds[2 * k + 1]
    return f


def admesh_figures(stl):
    done = subprocess.run(["admesh", "--exact", "--normal-directions", stl], capture_output=True, text=True)
    check(done.returncode == 0, "admesh exited with status %d" % done.returncode)
    out = done.stdout

    def number(pattern):
        m = re.search(pattern, out, re.M)
        return float(m.group(1)) if m else math.nan

    f = {"triangles": int(number(r"^Number of facets\s*:\s*(\d+)")),
         "open edges": sum(k * int(number(r"^Facets with %d disconnected edges?\s*:\s*\d+\s+(\d+)" % k))
                           for k in (1, 2, 3)),
         "connected parts": int(number(r"^Number of parts\s*:\s*(\d+)")),
         "volume": number(r"Volume\s*:\s*(\S+)"),
         "facets reversed": int(number(r"^Facets reversed\s*:\s*(\d+)"))}
    for k in AXES:
        m = re.search(r"^Min %s =\s*(\S+), Max %s =\s*(\S+)" % (k.upper(), k.upper()), out, re.M)
        f["min " + k], f["max " + k] = (float(m.group(1)), float(m.group(2))) if m else (math.nan, math.nan)
    return f


def agree(tool, got, want, names, rel=1e-12, absolute=0.0):
    """The figures `names` of a reader against those worked out here: counts
    equal, values within rel of them (or absolute). A volume is asked of
    the reader (a function) only where it is defined."""
    for name in names:
        value = got[name]
        if name == "volume":
            if want["volume"] is None:
                continue
            value = value() if callable(value) else value
        if isinstance(want[name], float):
            ok = abs(value - want[name]) <= max(rel * abs(want[name]), absolute)
        else:
            ok = value == want[name]
        check(ok, "%s: %s %r, want %r" % (tool, name, value, want[name]))


def have(module):
    try:
        __import__(module)
        return True
    except ImportError:
        print("SKIPPED: %s: the Python module %s is not installed" % (module, module))
        return False


# The runs.

def converted(quorvel, tmp, tri, name, options):
    """Runs quorvel with and without --stats, each in a folder of its own
    with the output named alike; checks that only the report on standard
    error differs; returns the report."""
    runs = []
    for folder, stats in (("stats", ["--stats"]), ("plain", [])):
        os.makedirs(os.path.join(tmp, folder), exist_ok=True)
        runs.append(run([quorvel] + stats + options + [tri, name], cwd=os.path.join(tmp, folder)))
        with open(os.path.join(tmp, folder, name), "rb") as f:
            runs[-1] += (f.read(),)
    (status, stdout, stderr, out), (status0, stdout0, stderr0, out0) = runs
    check(status == 0 and status0 == 0, "%s: status %d, without --stats %d" % (name, status, status0))
    check(stdout == stdout0, "%s: standard output differs with --stats" % name)
    check(out == out0, "%s: the output differs with --stats" % name)
    check(stderr.startswith(stderr0), "%s: standard error without --stats is not where it starts" % name)
    return stderr[len(stderr0):]


def failed_run(quorvel, tmp, tri):
    """Text that is no number at the end: status 3, the message, no report."""
    bad = os.path.join(tmp, "bad.tri")
    with open(tri) as f, open(bad, "w") as g:
        g.write(f.read() + "oops\n")
    status, _, stderr = run([quorvel, "-q", "--stats", bad, os.path.join(tmp, "bad.stl")])
    check(status == 3, "failed run: status %d, want 3" % status)
    lines = stderr.decode().splitlines()
    check(len(lines) == 1 and lines[0].startswith("quorvel: "), "failed run: standard error %r" % lines)


def main():
    quorvel, case = sys.argv[1:3]
    tris = meshes.CASES[case]()
    want = exact_figures(tris)
    tmp = tempfile.mkdtemp()
    try:
        tri = os.path.join(tmp, case + ".tri")
        meshes.write_tri(tris, tri)
        ply_report = converted(quorvel, tmp, tri, "out.ply", ["--no-normals", "--no-uv"])
        stl_report = converted(quorvel, tmp, tri, "out.stl", [])
        check(ply_report == stl_report, "the reports of PLY and STL differ")
        for name, options in (("out.raw", []), ("out.obj", ["--weld"]), ("out.glb", [])):
            check(converted(quorvel, tmp, tri, name, options) == stl_report, "the report of %s differs" % name)
        compare_report(parse_report(stl_report), want)
        failed_run(quorvel, tmp, tri)
        readers = 0
        if have("open3d"):
            readers += 1
            agree("open3d", open3d_figures(os.path.join(tmp, "stats", "out.ply")), want,
                  ("distinct positions", "edges", "open edges", "non-manifold edges", "connected parts",
                   "closed", "surface area", "volume"))
        if have("vtk"):
            readers += 1
            if want["non-finite triangles"] == 0:
                agree("vtk", vtk_figures(os.path.join(tmp, "stats", "out.stl")), want,
                      ("distinct positions", "edges", "open edges", "non-manifold edges", "connected parts",
                       "surface area", "volume", "min x", "max x", "min y", "max y", "min z", "max z"))
        if shutil.which("admesh"):
            readers += 1
            if want["non-finite triangles"] == 0:
                got = admesh_figures(os.path.join(tmp, "stats", "out.stl"))
                agree("admesh", got, want, ("triangles",) + tuple(m + k for k in AXES for m in ("min ", "max ")),
                      absolute=5e-7)
                if want["non-manifold edges"] == 0:
                    agree("admesh", got, want, ("open edges", "connected parts"))
                    agree("admesh", got, want, ("volume",), rel=1e-6)
                    check((got["facets reversed"] > 0) == (want["edges wound alike"] > 0),
                          "admesh: %d facets reversed, %d edges wound alike"
                          % (got["facets reversed"], want["edges wound alike"]))
        else:
            print("SKIPPED: admesh is not installed (Debian package admesh)")
    finally:
        shutil.rmtree(tmp)
    if failures == 0:
        print("ok: %s: the report agrees with the exact figures and %d readers" % (case, readers))
    if failures == 0 and readers == 0:
        return 77
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
