#!/usr/bin/env bash
# clang-tidy over the program's sources, with the checks in .clang-tidy.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -f build/release/compile_commands.json ] || cmake --preset release >/dev/null
mapfile -t files < <(ls src/*.cpp | grep -v '_windows\.cpp$')
clang-tidy -p build/release --quiet "${files[@]}"
