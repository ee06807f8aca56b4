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
#   attributes_obj attributes_ply attributes_obj_weld attributes_ply_weld
#   attributes_obj_no_normals attributes_obj_no_uv
#   attributes_ply_weld_no_normals attributes_ply_weld_no_uv
#                        attributes.tri, each corner's normal and texture
#                        coordinate: normals with -0, subnormal and
#                        non-finite parts, zero, far from length 1;
#                        texture coordinates outside 0..1, infinite, NaN;
#                        equal positions with other normals or texture
#                        coordinates and the reverse, nearly equal
#                        normals at shared positions; with the options
#                        of the case's name
#   torus_obj torus_obj_weld torus_ply
#                        the bundled example, its normals within 1e-4
#   mirror_obj mirror_obj_weld
#                        the example written with --axes=x,y,-z (a mirror) and
#                        with --axes=-y,x,z (a turn): each corner the exact
#                        value mapped, corners 2 and 3 swapped in the mirror,
#                        the normals within 1e-4, and every face wound the
#                        way its custom normals face, outward
#   glb glb_weld specials_glb
#                        fixture.tri and specials.tri as binary glTF,
#                        imported with the file's normals: the positions
#                        (the triangles with an infinity or NaN left out);
#                        welded without normals and texture coordinates,
#                        so that equal positions share a vertex, and the
#                        closed cube as 8 vertices
#   admesh               the STL read by admesh: facet count and bounds of
#                        fixture.tri; the cube closed, one part, normals right
#
# QUORVEL may be the word "reference": the files are then written by
# write_formats.py, which shows the checks pass with a correct writer.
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
    upper=${ext^^}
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
    in_blender "$tmp/fixture.glb" "$fixture" --weld --no-normals --no-uv
    convert "$tmp/cube.tri" "$tmp/cube.glb" --weld --no-normals --no-uv
    in_blender "$tmp/cube.glb" "$tmp/cube.tri" --weld --no-normals --no-uv --vertices 8
    ;;
  specials_stl | specials_obj | specials_ply | specials_glb)
    need "$blender"
    ext=${case#specials_}
    convert "$here/specials.tri" "$tmp/specials.$ext"
    in_blender "$tmp/specials.$ext" "$here/specials.tri"
    ;;
  attributes_* | torus_*)
    need "$blender"
    input=${case%%_*}
    rest=${case#*_}
    ext=${rest%%_*}
    options=()
    case $rest in *_weld*) options+=(--weld) ;; esac
    case $rest in *_no_normals*) options+=(--no-normals) ;; esac
    case $rest in *_no_uv*) options+=(--no-uv) ;; esac
    source=$here/$input.tri
    within=()
    if [ "$input" = torus ]; then
      source=$(cd "$here/../../examples" && pwd)/torus.tri
      within=(--normals-within 1e-4)
    fi
    convert "$source" "$tmp/$input.$ext" "${options[@]}"
    in_blender "$tmp/$input.$ext" "$source" "${options[@]}" "${within[@]}"
    ;;
  mirror_obj | mirror_obj_weld)
    need "$blender"
    source=$(cd "$here/../../examples" && pwd)/torus.tri
    options=()
    [ "$case" = mirror_obj_weld ] && options+=(--weld)
    for axes in x,y,-z -y,x,z; do
      convert "$source" "$tmp/torus.obj" "${options[@]}" --axes=$axes
      in_blender "$tmp/torus.obj" "$source" "${options[@]}" --axes "$axes" --normals-within 1e-4 --facing-out
    done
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
