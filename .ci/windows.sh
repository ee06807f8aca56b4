#!/usr/bin/env bash
# CI step for Windows: cross-builds quorvel.exe with MinGW-w64 and runs the
# end-to-end conversion checks on it under Wine, against the Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

bash .ci/install-missing cmake g++ g++-mingw-w64-x86-64 libz-mingw-w64-dev wine64
echo "windows: tools ready after $((SECONDS - start)) s"

cmake -S . -B build/windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DQUORVEL_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
cmake --build build/windows -j2
echo "windows: quorvel.exe built after $((SECONDS - start)) s"

# The Linux build to compare with: the release preset's when it is there.
if [ -f build/release/CMakeCache.txt ]; then
  linux=build/release
else
  linux=build/wine-reference
  cmake -S . -B "$linux" -DQUORVEL_TESTS=OFF -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$linux" -j2 --target quorvel

tests/wine/check.sh build/windows/quorvel.exe "$linux/quorvel"
echo "windows: done in $((SECONDS - start)) s"
