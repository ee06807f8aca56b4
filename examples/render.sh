#!/bin/sh
# Converts torus.tri to OBJ with quorvel (each corner's normal and texture
# coordinate kept) and renders it in Blender to torus.png, smooth:
#     examples/render.sh [QUORVEL]        (default build/release/quorvel)
set -eu
here=$(cd "$(dirname "$0")" && pwd); tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
"${1:-build/release/quorvel}" "$here/torus.tri" "$tmp/torus.obj" >/dev/null
blender -b --factory-startup --python-exit-code 2 --python "$here/render.py" -- "$tmp/torus.obj" "$here/torus.png" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
