#!/usr/bin/env bash
# By hand, not in ctest: MeshLab (Debian's 2020.09, package meshlab, under
# xvfb-run from package xvfb) opens the converter's STL and PLY files of
# fixture.tri and specials.tri and saves them as binary PLY, which
# ply_compare.py compares with the exact values. MeshLab joins the equal
# vertices of an STL file, so those are compared as shared vertices. Its
# OBJ importer aborts on every file in this build, so OBJ is left out.
#
#     tests/modeller/meshlab.sh QUORVEL
set -u
quorvel=$1
here=$(cd "$(dirname "$0")" && pwd)
for tool in meshlabserver xvfb-run; do
  command -v $tool >/dev/null 2>&1 || { echo "SKIPPED: $tool is not installed"; exit 77; }
done
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
status=0
for input in fixture specials; do
  for ext in stl ply; do
    file=$tmp/$input.$ext
    "$quorvel" "$here/$input.tri" "$file" >/dev/null || { echo "FAILED: quorvel $input.$ext"; status=1; continue; }
    timeout 120 xvfb-run -a meshlabserver -i "$file" -o "$file.saved.ply" >"$tmp/log" 2>&1 ||
      { echo "FAILED: MeshLab on $input.$ext"; tail -n 3 "$tmp/log"; status=1; continue; }
    joined=()
    [ $ext = stl ] && joined=(--joined)
    python3 "$here/ply_compare.py" "$file.saved.ply" "$here/$input.tri" "${joined[@]}" || status=1
  done
done
exit $status
