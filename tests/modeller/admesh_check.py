#!/usr/bin/env python3
"""Reads the converter's STL files with admesh (Debian package admesh):

    admesh_check.py FIXTURE.tri FIXTURE.stl CUBE.stl

FIXTURE.stl, read without repairs: a binary STL with one facet per record,
whose bounds are those of the exact values of FIXTURE.tri (admesh prints
them with %f, which is exact for single values). CUBE.stl, the fixture's
first 12 records, through all of admesh's checks: one closed part, no
facet to reverse, no edge to fix, every normal a unit normal pointing out,
and the volume of the box.
"""
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exact  # noqa: E402

failures = 0


def check(ok, what):
    global failures
    if not ok:
        failures += 1
        print("FAILED:", what)


def admesh(*args):
    run = subprocess.run(["admesh", *args], capture_output=True, text=True)
    check(run.returncode == 0, "admesh %s exited with status %d" % (" ".join(args), run.returncode))
    return run.stdout


def field(text, name):
    """The value(s) after 'name :' in admesh's results, as strings."""
    m = re.search(r"^%s\s*:\s*(.*)$" % re.escape(name), text, re.M)
    return m.group(1).split() if m else None


def main():
    tri, fixture_stl, cube_stl = sys.argv[1:4]
    tris = exact.triangles(tri)

    out = admesh("--no-check", fixture_stl)
    check(field(out, "File type") == ["Binary", "STL", "file"], "file type %s" % field(out, "File type"))
    count = len(tris)
    check(field(out, "Number of facets") == [str(count), str(count)],
          "facets %s, want %d" % (field(out, "Number of facets"), count))
    for axis, k in (("X", 0), ("Y", 1), ("Z", 2)):
        values = [c[k] for t in tris for c in t]
        want = "Min %s = %f, Max %s = %f" % (axis, min(values), axis, max(values))
        got = re.search(r"^Min %s = .*$" % axis, out, re.M)
        got = re.sub(r"\s+", " ", got.group(0)) if got else None
        check(got == re.sub(r"\s+", " ", want), "bounds %r, want %r" % (got, want))

    out = admesh(cube_stl)
    cube = tris[:12]
    check(field(out, "Number of facets") == ["12", "12"], "cube facets %s" % field(out, "Number of facets"))
    for name, want in (("Total disconnected facets", ["0", "0"]), ("Number of parts", ["1"]),
                       ("Degenerate facets", ["0"]), ("Edges fixed", ["0"]),
                       ("Facets removed", ["0"]), ("Facets added", ["0"]),
                       ("Facets reversed", ["0"]), ("Backwards edges", ["0"]),
                       ("Normals fixed", ["0"])):
        got = field(out, name)
        check(got is not None and got[:len(want)] == want, "cube %s: %s, want %s" % (name, got, want))
    size = [max(c[k] for t in cube for c in t) - min(c[k] for t in cube for c in t) for k in range(3)]
    box = size[0] * size[1] * size[2]
    m = re.search(r"Volume\s*:\s*(\S+)", out)
    volume = float(m.group(1)) if m else float("nan")
    check(abs(volume - box) <= 1e-5 * box, "cube volume %s, want %f" % (volume, box))
    if failures == 0:
        print("ok: admesh: %d facets, bounds exact; cube closed, volume %.6f" % (count, volume))
    return failures


if __name__ == "__main__":
    sys.exit(1 if main() else 0)
