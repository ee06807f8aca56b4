#!/usr/bin/env bash
# CI step for the Python files: the Blender add-on, the modeller checks and
# the example's scripts compile (python3 -m py_compile) and keep the style
# that .flake8 sets (flake8, Debian package flake8).
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-missing python3 flake8
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(git ls-files -z 'blender/*.py' 'tests/modeller/*.py' 'examples/*.py')
# Compiled into a scratch folder, so that no __pycache__ is left in the tree.
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
PYTHONPYCACHEPREFIX=$cache python3 -m py_compile "${files[@]}"
flake8 "${files[@]}"
echo "python: ${#files[@]} files compile and pass flake8"
