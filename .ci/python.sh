#!/usr/bin/env bash
# CI step for every Python file of the project (the Blender add-on, the
# test and benchmark scripts, the example's scripts): each must compile (python3 -m py_compile) and keep the style
# that .flake8 sets (flake8, Debian package flake8).
set -euo pipefail
cd "$(dirname "$0")/.."
bash .ci/install-missing python3 flake8
files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(git ls-files -z '*.py')
# Compiled into a scratch folder, so that no __pycache__ is left in the tree.
cache=$(mktemp -d)
trap 'rm -rf "$cache"' EXIT
PYTHONPYCACHEPREFIX=$cache python3 -m py_compile "${files[@]}"
flake8 "${files[@]}"
echo "python: ${#files[@]} files compile and pass flake8"
