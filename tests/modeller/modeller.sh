#!/usr/bin/env bash
# Converts the fixtures with the quorvel binary and imports the results in
# real modellers, checking them against exact values worked out apart from
# the converter (exact.py):
#
#     modeller.sh QUORVEL CASE
#
# CASE is one of
#   stl obj ply          fixture.tri in that format, imported in Blender:
#                        a closed cube (its first 12 records), then
#                        triangles with -0, subnormals, values that need
#                        nine digits, values from 2^127 up, texts of more
#                        than 18 digits, and +0 where -0 was before
#   obj_weld ply_weld    the same with --weld (output names in capitals, as
#                        the format is chosen whatever the case); also the
#                        closed mesh alone, a cube, as 8 vertices
#   specials_stl specials_obj specials_ply
#                        specials.tri: infinities and NaNs
#   glb glb_weld specials_glb
#                        the same as binary glTF, imported with its normals
#                        (the triangles with an infinity or NaN left out);
#                        welded without normals and texture coordinates,
#                        so that equal positions share a vertex
#   admesh               the STL read by admesh: facet count and bounds of
#                        fixture.tri; the cube closed, one part, normals right
#
# QUORVEL may be the word "reference": the files are then written by
# write_formats.py, which shows the checks pass with a correct writer (STL,
# OBJ and PLY).
# Exit 77 (skipped) when blender, or for the last case admesh, is missing
# (Debian packages blender and admesh).
set -u
quorvel=$1
case=$2
here=$(cd "$(dirname "$0")" && pwd)
blender=${BLENDER:-blender}

need() {
  command -v "$1" >/dev/null 2>&1 && return
  echo "SKIPPED: $1 is not installed (Debian package $1)"
  exit 77
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
fail() { echo "FAILED: $*"; status=1; }

# convert INPUT OUTPUT [OPTIONS...]
convert() {
  if [ "$quorvel" = reference ]; then
    python3 "$here/write_formats.py" "$@" || fail "write_formats.py $* exited with status $?"
  else
    "$quorvel" "${@:3}" "$1" "$2" >"$tmp/quorvel.out" 2>&1 ||
      fail "quorvel ${*:3} $1 $2 exited with status $?: $(tail -n 1 "$tmp/quorvel.out")"
  fi
}

# in_blender FILE INPUT [import_check.py options]
in_blender() {
  "$blender" -b --factory-startup --python-exit-code 2 \
    --python "$here/import_check.py" -- "$@" >"$tmp/blender.out" 2>&1
  local rc=$?
  grep -E '^(ok|FAILED)' "$tmp/blender.out"
  [ $rc -eq 0 ] || fail "Blender check of $(basename "$1") exited with status $rc"
  [ $rc -eq 0 ] || [ $rc -eq 1 ] || tail -n 20 "$tmp/blender.out"
}

fixture=$here/fixture.tri
head -n 12 "$fixture" >"$tmp/cube.tri"  # the first 12 records: a closed cube

case $case in
  stl | obj | ply)
    need "$blender"
    convert "$fixture" "$tmp/fixture.$case"
    in_blender "$tmp/fixture.$case" "$fixture"
    ;;
  obj_weld | ply_weld)
    need "$blender"
    ext=${case%_weld}
    upper=$(echo "$ext" | tr a-z A-Z)
    convert "$fixture" "$tmp/fixture.$upper" --weld
    in_blender "$tmp/fixture.$upper" "$fixture" --weld
    convert "$tmp/cube.tri" "$tmp/cube.$ext" --weld
    in_blender "$tmp/cube.$ext" "$tmp/cube.tri" --weld --vertices 8
    ;;
  glb)
    need "$blender"
    convert "$fixture" "$tmp/fixture.glb"
    in_blender "$tmp/fixture.glb" "$fixture"
    ;;
  glb_weld)
    need "$blender"
    convert "$fixture" "$tmp/fixture.glb" --weld --no-normals --no-uv
    in_blender "$tmp/fixture.glb" "$fixture" --weld
    convert "$tmp/cube.tri" "$tmp/cube.glb" --weld --no-normals --no-uv
    in_blender "$tmp/cube.glb" "$tmp/cube.tri" --weld --vertices 8
    ;;
  specials_stl | specials_obj | specials_ply | specials_glb)
    need "$blender"
    ext=${case#specials_}
    convert "$here/specials.tri" "$tmp/specials.$ext"
    in_blender "$tmp/specials.$ext" "$here/specials.tri"
    ;;
  admesh)
    need admesh
    convert "$fixture" "$tmp/fixture.stl"
    convert "$tmp/cube.tri" "$tmp/cube.stl"
    python3 "$here/admesh_check.py" "$fixture" "$tmp/fixture.stl" "$tmp/cube.stl" || status=1
    ;;
  *)
    echo "modeller.sh: unknown case $case" >&2
    exit 2
    ;;
esac
exit "$status"
