#!/usr/bin/env bash
# CI step for installation and packages: builds the program, runs the
# packaging checks (manual page, cmake --install, import with assimp), makes
# the .tar.gz and the .deb with CPack, installs the .deb with dpkg, converts
# the bundled example with the installed quorvel found on PATH, compares it
# with the build's own output, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS

bash .ci/install-missing cmake g++ zlib1g-dev libgtest-dev libgmock-dev dpkg-dev groff-base man-db assimp-utils
echo "package: tools ready after $((SECONDS - start)) s"

# Only the program and the Blender add-on zip are built: the checks need
# nothing else, and CPack is kept from building every test first.
build=build/package
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_SKIP_INSTALL_ALL_DEPENDENCY=ON
cmake --build "$build" -j2 --target quorvel blender_addon
echo "package: quorvel built after $((SECONDS - start)) s"
ctest --test-dir "$build" -L packaging --output-on-failure
(cd "$build" && cpack)
echo "package: packages made after $((SECONDS - start)) s"
deb=$(ls -t "$build"/quorvel_*.deb | head -n 1)
tgz=$(ls -t "$build"/quorvel-*.tar.gz | head -n 1)
fail() { echo "package: FAILED: $*" >&2; exit 1; }
contents=$(tar -tzf "$tgz")
for f in bin/quorvel share/man/man1/quorvel.1 share/quorvel/quorvel-blender.zip; do
  grep -q "/$f\$" <<<"$contents" || fail "$f missing in $tgz"
done

dpkg -s quorvel >/dev/null 2>&1 && fail "a quorvel package is installed already; not replacing it"
root=$(pwd)
work=$(mktemp -d)
trap 'dpkg -r quorvel >/dev/null 2>&1 || true; rm -rf "$work"' EXIT
dpkg -i "$deb"
hash -r
[ "$(command -v quorvel)" = /usr/bin/quorvel ] || fail "quorvel on PATH is $(command -v quorvel)"
[ "$(man -w quorvel)" = /usr/share/man/man1/quorvel.1 ] || fail "man finds no installed page"
addon=$(python3 -m zipfile -l /usr/share/quorvel/quorvel-blender.zip)
grep -q '^io_mesh_triangle/bin/quorvel ' <<<"$addon" ||
  fail "the installed add-on zip holds no converter"
(cd "$work" && quorvel "$root/examples/torus.tri" installed.raw >/dev/null) || fail "installed quorvel: status $?"
"$build/quorvel" examples/torus.tri "$work/built.raw" >/dev/null
cmp "$work/built.raw" "$work/installed.raw" || fail "installed quorvel wrote another file"
dpkg -r quorvel
hash -r
command -v quorvel >/dev/null && fail "quorvel still on PATH after removal"
echo "package: $(basename "$deb") installed, converted $(wc -l <"$work/installed.raw") triangles, removed"
echo "package: done in $((SECONDS - start)) s"
