"""File > Import > TRIANGLE (.tri): a ray tracer's TRIANGLE files as meshes.

Each file is converted by quorvel into a temporary OBJ file with the
record's normals and texture coordinates, turned to the axes and scale
asked for, read by Blender's own OBJ importer and removed again. One
object per file, named after it: the coordinates exact, the normals as
custom normals on smooth faces, the texture coordinates as a UV map.
"""

import os
import shutil
import tempfile

import bpy
from bpy.props import (
    BoolProperty,
    CollectionProperty,
    FloatProperty,
    StringProperty,
)
from bpy.types import (
    AddonPreferences,
    Operator,
    OperatorFileListElement,
)
from bpy_extras.io_utils import (
    ImportHelper,
    axis_conversion,
    orientation_helper,
)

from . import converter
from . import import_tri

bl_info = {
    "name": "TRIANGLE format (Quorvel)",
    "author": "Quorvel developers",
    "version": (1, 0, 0),
    "blender": (3, 4, 0),
    "location": "File > Import > TRIANGLE (.tri)",
    "description": "Import a ray tracer's TRIANGLE files as meshes, "
                   "exact and smooth, converted by Quorvel",
    "category": "Import-Export",
}

# Flags of the properties below. pyflakes takes a string inside an
# annotation for a type when it reads as a name (F821), so these are named
# once here; the other strings there are ignored as F722.
HIDDEN = {'HIDDEN'}
FILE_PATH = 'FILE_PATH'
DIR_PATH = 'DIR_PATH'


class QuorvelPreferences(AddonPreferences):
    bl_idname = __package__

    converter: StringProperty(
        name="Converter Program",
        description="The quorvel program to run. Empty: the one that came "
                    "with the add-on, else quorvel on the PATH",
        subtype=FILE_PATH,
    )

    def draw(self, context):
        self.layout.prop(self, "converter")


@orientation_helper(axis_forward='Y', axis_up='Z')
class ImportTRI(Operator, ImportHelper):
    """Load a ray tracer's TRIANGLE files as meshes"""
    bl_idname = "import_mesh.tri"
    bl_label = "Import TRIANGLE"
    bl_options = {'UNDO'}

    filename_ext = ".tri"

    filter_glob: StringProperty(
        default="*.tri",
        options=HIDDEN,
    )
    files: CollectionProperty(
        name="File Path",
        type=OperatorFileListElement,
    )
    directory: StringProperty(
        subtype=DIR_PATH,
    )
    use_weld: BoolProperty(
        name="Weld Vertices",
        description="Corners at the same place share one vertex, so that "
                    "the mesh is one connected surface",
        default=True,
    )
    use_normals: BoolProperty(
        name="Import Normals",
        description="Import the file's normals as custom normals, "
                    "with smooth faces",
        default=True,
    )
    use_uv: BoolProperty(
        name="Import UVs",
        description="Import the file's texture coordinates as a UV map",
        default=True,
    )
    global_scale: FloatProperty(
        name="Scale Factor",
        description="Scale the mesh by this factor",
        soft_min=0.001, soft_max=1000.0,
        min=1e-6, max=1e6,
        default=1.0,
    )

    def file_paths(self):
        names = [f.name for f in self.files if f.name]
        if not names:
            return [self.filepath]
        return [os.path.join(self.directory, name) for name in names]

    def converter_options(self):
        matrix = axis_conversion(
            from_forward=self.axis_forward, from_up=self.axis_up)
        options = [option for option in (
            import_tri.axes_option(matrix),
            import_tri.scale_option(self.global_scale)) if option]
        if self.use_weld:
            options.append("--weld")
        if not self.use_normals:
            options.append("--no-normals")
        if not self.use_uv:
            options.append("--no-uv")
        return options

    def execute(self, context):
        prefs = context.preferences.addons[__package__].preferences
        try:
            program = converter.find(bpy.path.abspath(prefs.converter))
        except converter.ConverterError as ex:
            self.report({'ERROR'}, str(ex))
            return {'CANCELLED'}

        if bpy.ops.object.mode_set.poll():
            bpy.ops.object.mode_set(mode='OBJECT')
        if bpy.ops.object.select_all.poll():
            bpy.ops.object.select_all(action='DESELECT')

        paths = self.file_paths()
        try:
            folder = tempfile.mkdtemp(prefix="quorvel-")
        except OSError as ex:
            self.report({'ERROR'}, "Cannot make a temporary folder in %r: %s"
                        % (tempfile.gettempdir(), ex.strerror or ex))
            return {'CANCELLED'}
        context.window_manager.progress_begin(0, len(paths))
        try:
            imported = self.import_files(context, program, paths, folder)
        finally:
            context.window_manager.progress_end()
            shutil.rmtree(folder, ignore_errors=True)

        if not imported:
            return {'CANCELLED'}
        for obj in imported:
            obj.select_set(True)
        context.view_layer.objects.active = imported[-1]
        return {'FINISHED'}

    def import_files(self, context, program, paths, folder):
        """Imports each file in turn, converted into the folder; returns the
        objects made. A file that fails is reported and left out; a
        converter that cannot run stops the import."""
        imported = []
        for number, path in enumerate(paths):
            context.window_manager.progress_update(number)
            # A folder of its own for each file: the OBJ file can take the
            # TRIANGLE file's name, which the OBJ importer shows.
            name = bpy.path.display_name_from_filepath(path)
            target = os.path.join(folder, str(number), name + ".obj")
            os.mkdir(os.path.dirname(target))
            try:
                obj = self.import_file(program, path, target)
            except converter.ConverterError as ex:
                self.report({'ERROR'}, str(ex))
                break
            finally:
                shutil.rmtree(os.path.dirname(target), ignore_errors=True)
            if obj is not None:
                import_tri.finish_object(obj, name, self.use_normals)
                imported.append(obj)
        return imported

    def import_file(self, program, path, target):
        """Converts and imports one file; returns its object, or None after
        an error report."""
        name = os.path.basename(path)
        run = converter.convert(
            program, path, target, self.converter_options())
        if not run.kept:
            self.report({'ERROR'}, run.message)
            return None
        try:
            objects = import_tri.read_obj(target)
        except RuntimeError as ex:
            self.report({'ERROR'}, "Cannot import %s: %s" % (name, ex))
            return None
        if len(objects) != 1:
            for obj in objects:
                bpy.data.objects.remove(obj)
            if run.message and run.status != 0:
                self.report({'ERROR'}, run.message)
            else:
                self.report({'WARNING'}, "%s holds no triangle" % name)
            return None
        if run.message:
            self.report({'WARNING'}, run.message)
        return objects[0]


def menu_func_import(self, context):
    self.layout.operator(ImportTRI.bl_idname, text="TRIANGLE (.tri)")


classes = (
    QuorvelPreferences,
    ImportTRI,
)


def register():
    for cls in classes:
        bpy.utils.register_class(cls)
    bpy.types.TOPBAR_MT_file_import.append(menu_func_import)


def unregister():
    bpy.types.TOPBAR_MT_file_import.remove(menu_func_import)
    for cls in reversed(classes):
        bpy.utils.unregister_class(cls)


if __name__ == "__main__":
    register()
