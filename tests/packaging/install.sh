#!/bin/sh
# cmake --install puts the program, its manual page and the Blender add-on
# zip under the prefix,
# the installed program converts the bundled example as the build's own
# does, and man finds the installed page.
#
#     install.sh BUILD_DIR QUORVEL EXAMPLE
set -u
build=$1
quorvel=$2
example=$3
status=0
fail() { echo "FAILED: $*"; status=1; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >"$tmp/log" 2>&1 || { cat "$tmp/log"; fail "cmake --install failed"; }

for f in bin/quorvel share/man/man1/quorvel.1 share/quorvel/quorvel-blender.zip; do
  [ -f "$prefix/$f" ] || fail "$f not installed"
done
[ -x "$prefix/bin/quorvel" ] || fail "bin/quorvel is not executable"

"$quorvel" "$example" "$tmp/expected.raw" >/dev/null 2>&1
"$prefix/bin/quorvel" "$example" "$tmp/installed.raw" >/dev/null 2>&1 || fail "installed quorvel exited with status $?"
cmp -s "$tmp/expected.raw" "$tmp/installed.raw" || fail "installed quorvel wrote another file"

if ! found=$(man -M "$prefix/share/man" -w quorvel 2>&1); then
  fail "man does not find the installed page: $found"
elif [ "$found" != "$prefix/share/man/man1/quorvel.1" ]; then
  fail "man found $found"
fi

[ "$status" -eq 0 ] && echo "install ok: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
exit "$status"
