"""Importing one converted TRIANGLE file: the OBJ file that the converter
wrote is read by Blender's own OBJ importer, then the new object is named
after the TRIANGLE file and turned to Blender's axes and scale.

Coordinates stay exact: the OBJ importer is told that the file is Z up,
Y forward (the TRIANGLE file's own axes), and a change of axes only swaps
coordinates and their signs, so only a scale other than 1 rounds them.
"""

from array import array

import bpy
from mathutils import Matrix


def read_obj(path):
    """Imports an OBJ file as it is; returns the objects it added."""
    before = {o.as_pointer() for o in bpy.data.objects}
    bpy.ops.wm.obj_import(
        filepath=path, forward_axis='Y', up_axis='Z', global_scale=1.0,
        clamp_size=0.0, validate_meshes=False)
    return [o for o in bpy.data.objects if o.as_pointer() not in before]


def axis_swap(matrix):
    """For a matrix that maps each axis onto one axis, with sign (as
    axis_conversion gives): per axis of the result, the axis it is taken
    from and the sign."""
    swap = []
    for row in matrix:
        k = max(range(3), key=lambda i: abs(row[i]))
        swap.append((k, 1.0 if row[k] > 0 else -1.0))
    return swap


def transform(mesh, matrix, scale):
    """Turns and scales the mesh's vertices in place: each coordinate is
    one of the old ones, its sign changed or not, times the scale, rounded
    once to single precision. The custom normals of the corners turn with
    the faces they are stored against."""
    co = array('f', [0.0]) * (3 * len(mesh.vertices))
    mesh.vertices.foreach_get("co", co)
    out = array('f', co)
    for axis, (k, sign) in enumerate(axis_swap(matrix)):
        factor = sign * scale
        column = co[k::3]
        if factor != 1.0:
            column = array('f', [x * factor for x in column])
        out[axis::3] = column
    mesh.vertices.foreach_set("co", out)
    mesh.update()


def finish_object(obj, name, matrix, scale, smooth):
    """Names the object and its mesh, turns and scales the mesh, and
    shades it smooth when it carries the file's normals."""
    obj.name = name
    mesh = obj.data
    mesh.name = name
    if smooth:
        mesh.polygons.foreach_set("use_smooth", [True] * len(mesh.polygons))
    if matrix != Matrix.Identity(3) or scale != 1.0:
        transform(mesh, matrix, scale)
