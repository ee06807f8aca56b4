"""Checks the Blender add-on headless: installs the add-on zip that the
build made, enables it and imports TRIANGLE files through its operator,
checking each object against the exact values of its records (exact.py).
Run by addon.sh, with BLENDER_USER_SCRIPTS set to a scratch folder:

    blender -b --factory-startup --python-exit-code 2 \\
        --python addon_check.py -- ZIP CASE FOLDER [CONVERTER]

FOLDER holds the inputs that addon.sh prepared (torus.tri, fixture.tri,
bad.tri). CONVERTER, when given, is set as the add-on's converter in its
preferences; otherwise the converter in the zip is used. CASE is one of

  torus       the example with the default options: one object named
              torus, 192 faces, the welded vertices, every corner exact to
              the bit, custom normals within 1e-4 of the record's, smooth
              faces, the UVs equal, no rotation, no file left behind
  several     three files in one call, one of them missing: the other two
              imported and exact, the missing one reported as an error
  bad_text    text that is no number after 20 records: those 20 imported,
              the converter's message (file:line:col) as a warning; the
              same for values after the last whole record; bad text before
              any triangle an error, an empty file a warning, no object
  converter   a converter that is missing, not executable or refuses: the
              call fails naming it, nothing is imported; without any
              converter the error names what was looked for; quorvel on
              the PATH is used when the zip's is gone
  options     weld off, other axes, scales (one that is no short decimal,
              and one with other axes), normals off, UVs off: each changes
              what it should and nothing else; a scale gives the single
              nearest to each coordinate times the scale's single value
  unregister  disabling the add-on removes the menu entry and the operator

Exit status 0 when every check holds, 1 otherwise.
"""
import contextlib
import ctypes
import math
import os
import shutil
import struct
import sys
import tempfile

import addon_utils
import bpy
from bpy_extras.io_utils import axis_conversion

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import exact  # noqa: E402
from import_check import Report, same, show  # noqa: E402

ADDON = "io_mesh_triangle"
r = Report()


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def prefs():
    return bpy.context.preferences.addons[ADDON].preferences


def bundled():
    folder = os.path.join(bpy.utils.user_resource('SCRIPTS'), "addons", ADDON)
    return os.path.join(folder, "bin", "quorvel")


def install(zip_path):
    bpy.ops.wm.read_factory_settings(use_empty=True)
    bpy.ops.preferences.addon_install(filepath=zip_path)
    r.check(not os.access(bundled(), os.X_OK),
            "the installed converter is executable already: the check of "
            "the restored exec bit proves nothing")
    bpy.ops.preferences.addon_enable(module=ADDON)


def clear_scene():
    for obj in list(bpy.data.objects):
        bpy.data.objects.remove(obj)
    for mesh in list(bpy.data.meshes):
        bpy.data.meshes.remove(mesh)


@contextlib.contextmanager
def standard_output(lines):
    """Collects what is written on standard output meanwhile (where the
    operator's warnings are printed) into lines."""
    libc = ctypes.CDLL(None)
    sys.stdout.flush()
    libc.fflush(None)
    saved = os.dup(1)
    with tempfile.TemporaryFile() as f:
        os.dup2(f.fileno(), 1)
        try:
            yield
        finally:
            sys.stdout.flush()
            libc.fflush(None)
            os.dup2(saved, 1)
            os.close(saved)
            f.seek(0)
            lines += f.read().decode("utf-8", "replace").splitlines()
    print("\n".join(lines))


def import_tri(**options):
    """Runs the operator; returns its error text ("" when none) and the
    lines it printed."""
    lines = []
    with standard_output(lines):
        try:
            bpy.ops.import_mesh.tri(**options)
            error = ""
        except RuntimeError as ex:
            error = str(ex)
    return error, lines


def expected(path, weld=True):
    """Per face the three corners as exact.corners gives them, and the
    number of vertices the mesh should have. Welded, a corner has the
    coordinates of the vertex it shares (+0 and -0 alike: the first seen)."""
    faces = [exact.corners(rec) for rec in exact.records(path)]
    if not weld:
        return faces, 3 * len(faces)
    positions = [c[0] for f in faces for c in f]
    of = exact.welded(positions)
    faces = [[(positions[of[3 * i + j]],) + c[1:] for j, c in enumerate(f)] for i, f in enumerate(faces)]
    return faces, len(set(of))


def unit(v):
    length = math.sqrt(sum(x * x for x in v))
    return tuple(x / length for x in v) if length > 0 else v


def check_object(name, path, weld=True, turn=None, scale=1.0,
                 normals=True, uv=True, bits=True):
    """The object called name against the records of path. turn maps a
    point of the file onto Blender's axes (a 3x3 matrix of 0 and +-1), or
    None; the coordinates then compare by value, since the sign of a zero
    depends on how the axes were swapped."""
    obj = bpy.data.objects.get(name)
    if not r.check(obj is not None, "no object %r among %s"
                   % (name, [o.name for o in bpy.data.objects])):
        return
    identity = [[1.0 if i == j else 0.0 for j in range(4)] for i in range(4)]
    r.check([list(row) for row in obj.matrix_world] == identity,
            "%s is transformed: %s" % (name, list(obj.matrix_world)))
    mesh = obj.data
    faces, count = expected(path, weld)
    r.check(len(mesh.polygons) == len(faces),
            "%s: %d faces, want %d" % (name, len(mesh.polygons), len(faces)))
    r.check(len(mesh.vertices) == count,
            "%s: %d vertices, want %d" % (name, len(mesh.vertices), count))
    r.check(mesh.has_custom_normals == normals,
            "%s: custom normals %s" % (name, mesh.has_custom_normals))
    r.check(all(p.use_smooth == normals for p in mesh.polygons),
            "%s: not every face is %s" % (name, "smooth" if normals else "flat"))
    r.check(len(mesh.uv_layers) == (1 if uv else 0),
            "%s: %d UV maps" % (name, len(mesh.uv_layers)))
    mesh.calc_normals_split()
    uvs = mesh.uv_layers.active.data if uv and mesh.uv_layers else None
    worst = 0.0
    for i, (poly, face) in enumerate(zip(mesh.polygons, faces)):
        for j, (loop, (co, normal, texture)) in enumerate(zip(poly.loop_indices, face)):
            got = tuple(mesh.vertices[mesh.loops[loop].vertex_index].co)
            if turn is not None:
                co, normal = (tuple(sum(m * x for m, x in zip(row, v)) for row in turn)
                              for v in (co, normal))
            want = tuple(f32(x * scale) for x in co)
            if bits:
                ok = all(same(g, w) for g, w in zip(got, want))
            else:
                ok = got == want
            r.check(ok, "%s face %d corner %d: %s, want %s"
                    % (name, i + 1, j + 1, show(got), show(want)))
            if uvs is not None:
                got_uv = tuple(uvs[loop].uv)
                r.check(all(same(g, w) for g, w in zip(got_uv, texture)),
                        "%s face %d corner %d: UV %s, want %s"
                        % (name, i + 1, j + 1, got_uv, texture))
            if normals and any(normal):  # a zero normal leaves Blender's own
                got_n, want_n = mesh.loops[loop].normal, unit(normal)
                worst = max(worst, max(abs(g - w) for g, w in zip(got_n, want_n)))
    if normals:
        r.check(worst <= 1e-4, "%s: a normal is %g from the record's" % (name, worst))
    print("%s: %d faces, %d vertices, normals within %.2g"
          % (name, len(mesh.polygons), len(mesh.vertices), worst))


def case_torus(folder):
    scratch = tempfile.mkdtemp()
    tempfile.tempdir = scratch  # where the add-on makes its files
    error, lines = import_tri(filepath=os.path.join(folder, "torus.tri"))
    tempfile.tempdir = None
    r.check(error == "", "the import failed: %s" % error)
    r.check([o.name for o in bpy.data.objects] == ["torus"],
            "objects %s, want torus" % [o.name for o in bpy.data.objects])
    r.check(bpy.context.view_layer.objects.active == bpy.data.objects.get("torus"),
            "torus is not the active object")
    check_object("torus", os.path.join(folder, "torus.tri"))
    r.check(os.listdir(scratch) == [], "left behind: %s" % os.listdir(scratch))
    if not prefs().converter:
        r.check(os.access(bundled(), os.X_OK), "the converter's exec bit is not restored")
    r.check(not any(line.startswith(("Warning", "Error")) for line in lines),
            "reports: %s" % lines)
    shutil.rmtree(scratch)


def case_several(folder):
    error, lines = import_tri(directory=folder, files=[
        {"name": "torus.tri"}, {"name": "missing.tri"}, {"name": "fixture.tri"}])
    r.check("missing.tri" in error, "the error names no missing.tri: %r" % error)
    r.check(sorted(o.name for o in bpy.data.objects) == ["fixture", "torus"],
            "objects %s, want fixture and torus" % [o.name for o in bpy.data.objects])
    check_object("torus", os.path.join(folder, "torus.tri"))
    check_object("fixture", os.path.join(folder, "fixture.tri"))


def case_bad_text(folder):
    # Text that is no number after 20 records, and 6 values after 20
    # records: the 20 records imported, the converter's message a warning.
    for name, place in (("bad", "bad.tri:21:"), ("tail", "tail.tri")):
        clear_scene()
        error, lines = import_tri(filepath=os.path.join(folder, name + ".tri"))
        r.check(error == "", "%s: the import failed: %s" % (name, error))
        warnings = [line for line in lines if line.startswith("Warning")]
        r.check(len(warnings) == 1 and place in warnings[0],
                "%s: want one warning naming %s, got %s" % (name, place, warnings))
        check_object(name, os.path.join(folder, "good_part.tri"))
    # No triangle at all: nothing imported; bad text is then an error, an
    # empty file a warning.
    for name, want_error, want_warning in (("bad_first", "bad_first.tri:1:1:", ""),
                                           ("empty", "", "empty.tri holds no triangle")):
        clear_scene()
        error, lines = import_tri(filepath=os.path.join(folder, name + ".tri"))
        warnings = [line for line in lines if line.startswith("Warning")]
        r.check(want_error in error and bool(error) == bool(want_error),
                "%s: error %r, want one naming %r" % (name, error, want_error))
        r.check(want_warning in "".join(warnings) and len(warnings) == bool(want_warning),
                "%s: warnings %s, want %r" % (name, warnings, want_warning))
        r.check(len(bpy.data.objects) == 0, "%s: objects %s" % (name, list(bpy.data.objects)))


def case_converter(folder):
    torus = os.path.join(folder, "torus.tri")
    # The converter to use from the PATH below, before the zip's is gone.
    program = prefs().converter
    if not program:
        program = os.path.join(folder, "zip_quorvel")
        shutil.copy(bundled(), program)
        os.chmod(program, 0o755)
    plain = os.path.join(folder, "plain_file")
    with open(plain, "w") as f:
        f.write("not a program\n")
    refusing = shutil.which("false")
    for converter, wanted in ((os.path.join(folder, "nowhere", "quorvel"), "nowhere"),
                              (plain, "plain_file"),
                              (refusing, refusing)):
        prefs().converter = converter
        error, lines = import_tri(filepath=torus)
        r.check(wanted in error, "converter %s: error %r names no %s" % (converter, error, wanted))
        r.check(len(bpy.data.objects) == 0, "converter %s: objects imported" % converter)

    # Without a preference: the zip's converter, else quorvel on the PATH.
    prefs().converter = ""
    os.remove(bundled())
    search = os.path.join(folder, "path")
    os.makedirs(search)
    path = os.environ["PATH"]
    os.environ["PATH"] = search
    error, lines = import_tri(filepath=torus)
    r.check(bundled() in error and "PATH" in error,
            "without converters: error %r names not what it looked for" % error)
    with open(os.path.join(search, "quorvel"), "w") as f:
        f.write("#!/bin/sh\nPATH='%s' exec '%s' \"$@\"\n" % (path, program))
    os.chmod(os.path.join(search, "quorvel"), 0o755)
    error, lines = import_tri(filepath=torus)
    os.environ["PATH"] = path
    r.check(error == "", "quorvel on the PATH: %s" % error)
    check_object("torus", torus)


def case_options(folder):
    torus = os.path.join(folder, "torus.tri")
    turn = axis_conversion(from_forward='-Z', from_up='Y')
    cases = (
        ({"use_weld": False}, {"weld": False}),
        ({"axis_forward": '-Z', "axis_up": 'Y'}, {"turn": turn, "bits": False}),
        ({"global_scale": 2.5}, {"scale": 2.5}),
        ({"global_scale": 0.3937}, {"scale": f32(0.3937)}),
        ({"axis_forward": 'X', "axis_up": '-Y', "global_scale": 25.4},
         {"turn": axis_conversion(from_forward='X', from_up='-Y'), "scale": f32(25.4), "bits": False}),
        ({"use_normals": False}, {"normals": False}),
        ({"use_uv": False}, {"uv": False}),
    )
    for options, want in cases:
        print("options %s" % options)
        clear_scene()
        error, lines = import_tri(filepath=torus, **options)
        r.check(error == "", "%s: the import failed: %s" % (options, error))
        check_object("torus", torus, **want)


def case_unregister(folder):
    def entries():
        return [f.__module__ for f in bpy.types.TOPBAR_MT_file_import._dyn_ui_initialize()]

    r.check(ADDON in entries(), "no menu entry of the add-on: %s" % entries())
    r.check(hasattr(bpy.types, "IMPORT_MESH_OT_tri"), "no operator import_mesh.tri")
    addon_utils.disable(ADDON)
    r.check(ADDON not in entries(), "a menu entry after unregister: %s" % entries())
    r.check(not hasattr(bpy.types, "IMPORT_MESH_OT_tri"), "the operator is still there")


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    zip_path, case, folder = args[:3]
    install(zip_path)
    if len(args) > 3:
        prefs().converter = args[3]
    globals()["case_" + case](folder)
    print("%s: add-on %s: %d failures" % ("ok" if r.failures == 0 else "FAILED", case, r.failures))
    return r.failures


if __name__ == "__main__":
    sys.exit(0 if main() == 0 else 1)
