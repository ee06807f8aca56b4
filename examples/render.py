"""Renders a converted mesh headless in Blender to a small PNG: the pictures
of the bundled example in the README. Run by render.sh:

    blender -b --factory-startup --python render.py -- MESH.(stl|ply|obj) OUT.png
    blender -b --factory-startup --python render.py -- INPUT.tri OUT.png ADDON.zip

The mesh is imported as it is (no axis change) and shaded as imported:
an OBJ file with normals comes in smooth, with each corner's normal from
the file. A TRIANGLE file is imported by the Blender add-on in ADDON.zip
(installed in the user folder that BLENDER_USER_SCRIPTS names) and keeps
what the add-on made of it: smooth faces with the file's normals, and a
checker pattern laid on by the file's texture coordinates. It is lit by a
sun and a soft sky, seen from above at an angle, and rendered with Cycles
on the CPU at 480x270, 64 samples, without denoising (Debian's build has
no denoiser).
"""
import math
import os
import struct
import sys

import bpy
from mathutils import Vector


def import_mesh(path, addon):
    ext = os.path.splitext(path)[1].lower()
    if ext == ".tri":
        bpy.ops.preferences.addon_install(filepath=addon)
        bpy.ops.preferences.addon_enable(module="io_mesh_triangle")
        bpy.ops.import_mesh.tri(filepath=path)
    elif ext == ".stl":
        bpy.ops.import_mesh.stl(filepath=path)
    elif ext == ".ply":
        bpy.ops.import_mesh.ply(filepath=path)
    elif ext == ".obj":
        bpy.ops.wm.obj_import(filepath=path, forward_axis="Y", up_axis="Z")
    else:
        raise SystemExit("render.py: unknown extension %r" % ext)
    return bpy.context.selected_objects[0]


def material(name, colour, roughness, checker=None):
    """A plain material; with checker, a second colour, a checker pattern
    of the two laid out by the mesh's UV map."""
    m = bpy.data.materials.new(name)
    m.use_nodes = True
    nodes = m.node_tree.nodes
    bsdf = nodes["Principled BSDF"]
    bsdf.inputs["Base Color"].default_value = (*colour, 1.0)
    bsdf.inputs["Roughness"].default_value = roughness
    if checker is not None:
        pattern = nodes.new("ShaderNodeTexChecker")
        pattern.inputs["Color1"].default_value = (*colour, 1.0)
        pattern.inputs["Color2"].default_value = (*checker, 1.0)
        pattern.inputs["Scale"].default_value = 12.0
        uv = nodes.new("ShaderNodeTexCoord")
        m.node_tree.links.new(uv.outputs["UV"], pattern.inputs["Vector"])
        m.node_tree.links.new(pattern.outputs["Color"], bsdf.inputs["Base Color"])
    return m


def look_at(obj, target):
    obj.rotation_euler = (Vector(target) - obj.location).to_track_quat("-Z", "Y").to_euler()


def stage(mesh, imported):
    scene = bpy.context.scene
    if imported:
        mesh.data.materials.append(material("mesh", (0.85, 0.35, 0.08), 0.45, checker=(0.95, 0.9, 0.8)))
    else:
        mesh.data.materials.append(material("mesh", (0.85, 0.35, 0.08), 0.45))

    low = min((mesh.matrix_world @ v.co).z for v in mesh.data.vertices)
    bpy.ops.mesh.primitive_plane_add(size=40, location=(0, 0, low))
    bpy.context.object.data.materials.append(material("floor", (0.8, 0.8, 0.78), 0.8))

    cam = bpy.data.objects.new("camera", bpy.data.cameras.new("camera"))
    cam.location = (0.0, -6.6, 4.0)
    cam.data.lens = 37
    look_at(cam, (0.0, 0.0, -0.3))
    scene.collection.objects.link(cam)
    scene.camera = cam

    sun = bpy.data.objects.new("sun", bpy.data.lights.new("sun", "SUN"))
    sun.data.energy = 2.2
    sun.data.angle = math.radians(8)
    sun.rotation_euler = (math.radians(40), math.radians(15), math.radians(-35))
    scene.collection.objects.link(sun)

    world = bpy.data.worlds.new("world")
    world.use_nodes = True
    world.node_tree.nodes["Background"].inputs["Color"].default_value = (0.55, 0.62, 0.75, 1.0)
    world.node_tree.nodes["Background"].inputs["Strength"].default_value = 0.45
    scene.world = world


def render(out):
    scene = bpy.context.scene
    scene.render.engine = "CYCLES"
    scene.cycles.device = "CPU"
    scene.cycles.samples = 64
    scene.cycles.use_denoising = False
    scene.render.resolution_x, scene.render.resolution_y = 480, 270
    scene.render.resolution_percentage = 100
    scene.view_settings.view_transform = "Standard"
    scene.render.dither_intensity = 0.0  # no added noise: a smaller PNG
    scene.render.image_settings.file_format = "PNG"
    scene.render.image_settings.color_mode = "RGB"
    scene.render.image_settings.compression = 100
    scene.render.filepath = out
    bpy.ops.render.render(write_still=True)
    drop_text(out)


def drop_text(path):
    """Removes the text chunks (date, render times, names) from a PNG file,
    so that the same picture gives the same bytes."""
    with open(path, "rb") as f:
        data = f.read()
    keep, p = [data[:8]], 8
    while p < len(data):
        size = struct.unpack(">I", data[p:p + 4])[0]
        if data[p + 4:p + 8] not in (b"tEXt", b"zTXt", b"iTXt"):
            keep.append(data[p:p + 12 + size])
        p += 12 + size
    with open(path, "wb") as f:
        f.write(b"".join(keep))


def main():
    args = sys.argv[sys.argv.index("--") + 1:]
    src, out = args[:2]
    bpy.ops.wm.read_factory_settings(use_empty=True)
    stage(import_mesh(src, args[2] if len(args) > 2 else None), src.endswith(".tri"))
    render(os.path.abspath(out))


main()
