"""Finding the quorvel converter and running it on one TRIANGLE file.

The converter is looked for in this order: the program named in the
add-on's preferences; the one in the add-on's own folder (bin/), put
there by the add-on zip; quorvel on the PATH.
"""

import os
import shutil
import stat
import subprocess

PROGRAM = "quorvel.exe" if os.name == 'nt' else "quorvel"

# Exit statuses of the converter.
STATUS_USAGE = 1
STATUS_BAD_TEXT = 3


class ConverterError(Exception):
    """No converter can be run: the whole import stops with this text."""


class Conversion:
    """The outcome of one run: its exit status (negative: killed by that
    signal) and its message, the last line it wrote on standard error."""

    def __init__(self, status, message):
        self.status = status
        self.message = message

    @property
    def kept(self):
        """The output holds the triangles converted: all of them, or those
        before text that is not a number."""
        return self.status in {0, STATUS_BAD_TEXT}


def bundled_path():
    return os.path.join(os.path.dirname(os.path.abspath(__file__)),
                        "bin", PROGRAM)


def restore_exec_bit(path):
    """Blender's add-on installer unpacks the zip without the files' modes,
    so the bundled converter has lost its exec bit: set it again."""
    if os.name == 'nt' or os.access(path, os.X_OK):
        return
    try:
        mode = os.stat(path).st_mode
        os.chmod(path, mode | stat.S_IXUSR | stat.S_IXGRP | stat.S_IXOTH)
    except OSError as ex:
        raise ConverterError(
            "Cannot make the converter %r executable: %s" %
            (path, ex.strerror or ex))


def find(preference):
    """The converter's path; raises ConverterError naming what is missing."""
    if preference:
        path = os.path.abspath(os.path.expanduser(preference))
        if not os.path.isfile(path):
            raise ConverterError(
                "The converter %r named in the add-on's preferences %s" %
                (path, "is not a file" if os.path.exists(path) else
                 "does not exist"))
        if not os.access(path, os.X_OK):
            raise ConverterError(
                "The converter %r named in the add-on's preferences "
                "cannot be run: it is not executable" % path)
        return path
    path = bundled_path()
    if os.path.isfile(path):
        restore_exec_bit(path)
        return path
    found = shutil.which(PROGRAM)
    if found:
        return found
    raise ConverterError(
        "No converter found: neither %r (bundled with the add-on) nor %r "
        "on the PATH; name one in the add-on's preferences" %
        (path, PROGRAM))


def convert(program, source, target, options):
    """Converts source into the OBJ file target, quietly; options are
    quorvel's options such as "--weld". Raises ConverterError when the
    program cannot be run or refuses the command line."""
    args = [program, "--quiet", "-f", "obj", *options, "--", source, target]
    extra = {}
    if os.name == 'nt':
        extra["creationflags"] = subprocess.CREATE_NO_WINDOW
    try:
        run = subprocess.run(
            args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, **extra)
    except OSError as ex:
        raise ConverterError(
            "Cannot run the converter %r: %s" % (program, ex.strerror or ex))
    lines = run.stderr.decode("utf-8", "replace").splitlines()
    message = lines[-1].strip() if lines else ""
    if run.returncode == STATUS_USAGE:
        raise ConverterError(
            "The converter %r refused its command line: %s" %
            (program, message or "status 1"))
    if run.returncode != 0 and not message:
        if run.returncode < 0:
            message = "stopped by signal %d" % -run.returncode
        else:
            message = "failed with status %d" % run.returncode
        message = "quorvel: %s: %s" % (source, message)
    return Conversion(run.returncode, message)
