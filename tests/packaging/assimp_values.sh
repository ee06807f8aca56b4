#!/bin/sh
# Every value of the converter's OBJ and PLY files as assimp reads them
# (Debian package assimp-utils): each corner's position, normal and texture
# coordinate, compared by assimp_values.py with the exact values of the
# input. assimp saves what it read as binary PLY, which holds its single
# values unchanged. From PLY all must be equal to the bit; from OBJ within
# a few units in the last place, as assimp's OBJ number reader is not
# correctly rounded. Inputs, each as it is and with --weld: the example,
# tests/modeller/attributes.tri (normals with -0, subnormal and non-finite
# parts, texture coordinates outside 0..1, infinite and NaN) and
# tests/modeller/fixture.tri (positions that need nine digits, subnormals,
# values from 2^127 up).
#
#     assimp_values.sh QUORVEL EXAMPLE      exit 77 (skipped) without assimp
set -u
quorvel=$1
example=$2
here=$(cd "$(dirname "$0")" && pwd)
if ! command -v assimp >/dev/null 2>&1; then
  echo "SKIPPED: assimp is not installed (Debian package assimp-utils)"
  exit 77
fi
status=0
fail() { echo "FAILED: $*"; status=1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for input in "$example" "$here/../modeller/attributes.tri" "$here/../modeller/fixture.tri"; do
  for format in obj ply; do
    for weld in "" --weld; do
      file=$tmp/mesh.$format
      # shellcheck disable=SC2086 # $weld is one option or none
      "$quorvel" $weld "$input" "$file" >/dev/null || fail "quorvel $weld $input $file exited with status $?"
      assimp export "$file" "$tmp/saved.ply" -fplyb >"$tmp/export" 2>&1 ||
        { fail "assimp cannot read $(basename "$input") as $format $weld: $(grep -i error "$tmp/export")"; continue; }
      printf '%s %s: ' "$format" "${weld:-unwelded}"
      # shellcheck disable=SC2086
      python3 "$here/assimp_values.py" "$tmp/saved.ply" "$input" "$format" $weld || status=1
    done
  done
done
exit "$status"
