#!/bin/sh
# The converted example loads in a real importer of raw triangle data
# (assimp, Debian package assimp-utils): it finds every triangle of the
# input, and its first three vertices are the first nine values of the
# input's first record. Both are taken from the input itself.
#
#     assimp.sh QUORVEL EXAMPLE        exit 77 (skipped) without assimp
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
raw=$tmp/example.raw  # the importer picks its reader by the extension
"$quorvel" "$example" "$raw" >/dev/null || fail "quorvel exited with status $?"

triangles=$(tr -d '\r' <"$example" | awk '{ n += NF } END { print n / 24 }')
assimp info "$raw" --raw >"$tmp/info" 2>&1 || fail "assimp cannot load the file: $(grep -i error "$tmp/info")"
faces=$(awk '$1 == "Faces:" { print $2 }' "$tmp/info")
vertices=$(awk '$1 == "Vertices:" { print $2 }' "$tmp/info")
[ "$faces" = "$triangles" ] || fail "assimp reads $faces triangles, the input holds $triangles"
[ "$vertices" = $((3 * triangles)) ] || fail "assimp reads $vertices vertices for $triangles triangles"
grep -q '^Primitive Types: *triangles$' "$tmp/info" || fail "not all primitives are triangles"

assimp export "$raw" "$tmp/example.obj" >"$tmp/export" 2>&1 || fail "assimp cannot export the file"
first=$(tr -d '\r' <"$example" | awk 'NR == 1 { for (i = 1; i <= 9; ++i) print $i }')
loaded=$(awk '$1 == "v" && n < 3 { print $2; print $3; print $4; ++n }' "$tmp/example.obj")
echo "$first $loaded" | awk '{
  for (i = 1; i <= 9; ++i) {
    want = $i; got = $(i + 9); d = got - want; if (d < 0) d = -d
    w = want < 0 ? -want : want
    if (d > 1e-6 * (w > 1 ? w : 1)) { print "vertex value " i ": input " want ", assimp " got; bad = 1 }
  }
  exit bad }' RS= || fail "the first triangle differs"

[ "$status" -eq 0 ] && echo "assimp ok: $faces triangles, first vertex $(echo $loaded | cut -d' ' -f1-3)"
exit "$status"
