"""Importing one converted TRIANGLE file: the converter turns and scales
the coordinates to Blender's axes and the import's scale (--axes,
--scale), the OBJ file it wrote is read by Blender's own OBJ importer,
then the new object is named after the TRIANGLE file.

Coordinates stay exact: the OBJ importer is told that the file is Z up,
Y forward (so it takes them as they are), and a change of axes only swaps
coordinates and their signs, so only a scale other than 1 rounds them,
once, and the normals turn with them.
"""

from decimal import Decimal

import bpy
from mathutils import Matrix


def read_obj(path):
    """Imports an OBJ file as it is; returns the objects it added."""
    before = {o.as_pointer() for o in bpy.data.objects}
    bpy.ops.wm.obj_import(
        filepath=path, forward_axis='Y', up_axis='Z', global_scale=1.0,
        clamp_size=0.0, validate_meshes=False)
    return [o for o in bpy.data.objects if o.as_pointer() not in before]


def axes_option(matrix):
    """quorvel's --axes for a matrix that maps each axis onto one axis, with
    sign (as axis_conversion gives): per axis of the result, the axis it is
    taken from and its sign; None for the identity."""
    if matrix == Matrix.Identity(3):
        return None
    parts = []
    for row in matrix:
        k = max(range(3), key=lambda i: abs(row[i]))
        parts.append(("-" if row[k] < 0 else "") + "xyz"[k])
    return "--axes=" + ",".join(parts)


def scale_option(scale):
    """quorvel's --scale for the import's scale, a single-precision value:
    all the decimal digits of its exact value, so that each product is the
    one rounding of the exact product; None for 1."""
    if scale == 1.0:
        return None
    return "--scale=" + format(Decimal(scale), "f")


def finish_object(obj, name, smooth):
    """Names the object and its mesh, and shades it smooth when it carries
    the file's normals."""
    obj.name = name
    mesh = obj.data
    mesh.name = name
    if smooth:
        mesh.polygons.foreach_set("use_smooth", [True] * len(mesh.polygons))
