#!/bin/sh
# Converts torus.tri to STL with quorvel and renders it in Blender to torus.png:
#     examples/render.sh [QUORVEL]        (default build/release/quorvel)
set -eu
here=$(cd "$(dirname "$0")" && pwd); tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
"${1:-build/release/quorvel}" "$here/torus.tri" "$tmp/torus.stl" >/dev/null
blender -b --factory-startup --python-exit-code 2 --python "$here/render.py" -- "$tmp/torus.stl" "$here/torus.png" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
