#!/usr/bin/env bash
# Installs the glTF validator that the glTF checks run (npm package
# gltf-validator, the version pinned by package-lock.json beside this
# script) into DIR, a folder of the build, never into the sources: the
# package.json and lockfile are copied there and "npm ci" installs from
# them. Already installed from the same lockfile, and loading: nothing to
# do. Run by ctest before every glTF test (the fixture gltf_validator).
#
#     install_validator.sh DIR
#
# Without node or npm, or when the install fails, it says how to install
# them and fails: the glTF tests are then failed, never skipped.
set -u

if [ $# -ne 1 ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
dir=$1
package=$dir/node_modules/gltf-validator

# fail WHAT HOW: the validator is missing, why, and what to do about it.
fail() {
  echo "glTF validator: $1." >&2
  echo "$2." >&2
  echo "Then run the tests again: they install the validator that the glTF tests need" >&2
  echo "(pinned by tests/gltf/package-lock.json) into $dir." >&2
  exit 1
}
missing() { fail "$1" "Install node and npm (Debian, Ubuntu: sudo apt-get install nodejs npm)"; }
loads() { node -e 'require(process.argv[1])' "$package" >/dev/null 2>&1; }

for tool in node npm; do
  command -v "$tool" >/dev/null 2>&1 || missing "$tool is not installed"
done
if cmp -s "$here/package-lock.json" "$dir/installed-lock.json" && loads; then
  echo "glTF validator already installed in $dir"
  exit 0
fi
if ! { mkdir -p "$dir" && rm -f "$dir/installed-lock.json" &&
  cp "$here/package.json" "$here/package-lock.json" "$dir/"; }; then
  fail "cannot write to $dir" "Make it writable"
fi
if ! npm ci --prefix "$dir" --no-audit --no-fund >"$dir/npm.log" 2>&1; then
  tail -n 15 "$dir/npm.log" >&2
  fail "npm ci failed (its last lines above, all of them in $dir/npm.log)" \
    "It fetches the package from the npm registry: check the network, or npm's proxy settings"
fi
loads || fail "the package installed in $package does not load" "Remove $dir"
cp "$here/package-lock.json" "$dir/installed-lock.json"
echo "glTF validator installed in $dir"
