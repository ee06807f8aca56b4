#!/bin/sh
# The example converted to each mesh format loads in a real importer
# (assimp, Debian package assimp-utils) with every triangle of the input as
# a face, triangles only, and the input's first nine values as its first
# three vertices. Welded PLY keeps one vertex per distinct corner of the
# input. All counts and values are taken from the input itself.
#
#     assimp_mesh.sh QUORVEL EXAMPLE        exit 77 (skipped) without assimp
set -u
quorvel=$1
example=$2
if ! command -v assimp >/dev/null 2>&1; then
  echo "SKIPPED: assimp is not installed (Debian package assimp-utils)"
  exit 77
fi
status=0
fail() { echo "FAILED: $*"; status=1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
triangles=$(tr -d '\r' <"$example" | awk '{ n += NF } END { print n / 24 }')
# Distinct corners: the values of each corner as numbers, 0 and -0 alike;
# with ROWS=all its position, normal and texture coordinate together.
distinct() {
  tr -d '\r' <"$example" | tr -s ' \t' '\n' | awk -v rows="$1" 'NF {
    v[n++ % 24] = $1 + 0
    if (n % 24 == 0) for (c = 0; c < 3; ++c) {
      k = v[3*c] " " v[3*c+1] " " v[3*c+2]
      if (rows == "all") k = k " " v[9+3*c] " " v[10+3*c] " " v[11+3*c] " " v[18+2*c] " " v[19+2*c]
      seen[k] = 1
    }
  } END { for (k in seen) ++d; print d }'
}
first=$(tr -d '\r' <"$example" | tr -s ' \t' '\n' | awk 'NF && ++n <= 9')

# check NAME OPTIONS...: converts to NAME, loads it, checks faces and
# vertices ($vertices) and the first triangle.
check() {
  file=$tmp/$1
  shift
  "$quorvel" "$@" "$example" "$file" >/dev/null || fail "$file: quorvel exited with status $?"
  assimp info "$file" --raw >"$tmp/info" 2>&1 || fail "assimp cannot load $file: $(grep -i error "$tmp/info")"
  faces=$(awk '$1 == "Faces:" { print $2 }' "$tmp/info")
  got_vertices=$(awk '$1 == "Vertices:" { print $2 }' "$tmp/info")
  [ "$faces" = "$triangles" ] || fail "$file: assimp reads $faces faces, the input holds $triangles triangles"
  [ "$got_vertices" = "$vertices" ] || fail "$file: assimp reads $got_vertices vertices, expected $vertices"
  grep -q '^Primitive Types: *triangles$' "$tmp/info" || fail "$file: not all primitives are triangles"
  assimp export "$file" "$tmp/back.obj" >"$tmp/export" 2>&1 || fail "assimp cannot export $file"
  loaded=$(awk '$1 == "v" && n < 3 { print $2; print $3; print $4; ++n }' "$tmp/back.obj")
  echo "$first $loaded" | awk '{
    for (i = 1; i <= 9; ++i) {
      want = $i; got = $(i + 9); d = got - want; if (d < 0) d = -d
      w = want < 0 ? -want : want
      if (d > 1e-6 * (w > 1 ? w : 1)) { print "vertex value " i ": input " want ", assimp " got; bad = 1 }
    }
    exit bad }' RS= || fail "$file: the first triangle differs"
  echo "assimp ok: $file, $faces faces, $got_vertices vertices"
}

vertices=$((3 * triangles))
check torus.stl
check torus.obj
check torus.ply
check torus.obj --weld  # the OBJ importer gives every face its own vertices
vertices=$(distinct all)
check torus.ply --weld
vertices=$(distinct positions)
check torus.ply --weld --no-normals --no-uv
exit "$status"
