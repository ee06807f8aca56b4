#!/bin/sh
# Renders the example in Blender, headless: torus.tri converted to OBJ with
# quorvel (each corner's normal and texture coordinate kept), smooth, to
# torus.png; torus.tri imported by the Blender add-on (the
# quorvel-blender.zip beside QUORVEL, installed in a scratch user folder),
# to torus-addon.png:
#     examples/render.sh [QUORVEL]        (default build/release/quorvel)
set -eu
here=$(cd "$(dirname "$0")" && pwd); tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
quorvel=${1:-build/release/quorvel}
export BLENDER_USER_SCRIPTS="$tmp/scripts"
render() {
  blender -b --factory-startup --python-exit-code 2 --python "$here/render.py" -- "$@" >"$tmp/log" 2>&1 || { cat "$tmp/log"; exit 1; }
}
"$quorvel" "$here/torus.tri" "$tmp/torus.obj" >/dev/null
render "$tmp/torus.obj" "$here/torus.png"
render "$here/torus.tri" "$here/torus-addon.png" "$(cd "$(dirname "$quorvel")" && pwd)/quorvel-blender.zip"
