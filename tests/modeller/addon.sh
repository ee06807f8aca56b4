#!/usr/bin/env bash
# The case_* functions are called by name.
# shellcheck disable=SC2317
#
# The Blender add-on checks (addon_check.py): the add-on zip installed in a
# scratch user folder of headless Blender, enabled, and TRIANGLE files
# imported through it, checked against exact values worked out apart from
# the converter.
#
#     addon.sh ZIP CASE [CONVERTER]
#
# CASE is one of addon_check.py's cases. CONVERTER, when given, is set in
# the add-on's preferences instead of the zip's own converter; the word
# "reference" names write_formats.py, which shows that the checks pass
# with a correct OBJ writer. Exit 77 (skipped) without blender (Debian
# package blender).
set -u
zip=$(realpath "$1")
case=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
# shellcheck source=tests/harness.sh
. "$here/../harness.sh"
blender=${BLENDER:-blender}
if ! command -v "$blender" >/dev/null 2>&1; then
  echo "SKIPPED: $blender is not installed (Debian package blender)"
  exit 77
fi
converter=()
[ $# -gt 2 ] && converter=("$3")
[ "${converter[0]-}" = reference ] && converter=("$here/write_formats.py")

run_blender() {
  mkdir scripts
  BLENDER_USER_SCRIPTS=$work/scripts "$blender" -b --factory-startup --python-exit-code 2 \
    --python "$here/addon_check.py" -- "$zip" "$case" "$work/in" "${converter[@]}" >blender.out 2>&1
  local rc=$?
  grep -E '^(ok|FAILED)' blender.out
  [ "$rc" -eq 0 ] || fail "Blender exited with status $rc"
  [ "$rc" -eq 0 ] || [ "$rc" -eq 1 ] || tail -n 20 blender.out
}

case_torus() { cp "$root/examples/torus.tri" in/; run_blender; }
case_several() { cp "$root/examples/torus.tri" "$here/fixture.tri" in/; run_blender; }
case_converter() { cp "$root/examples/torus.tri" in/; run_blender; }
case_options() { cp "$root/examples/torus.tri" in/; run_blender; }
case_unregister() { run_blender; }

# The first 20 records whole, then a number with a letter in it; or then
# six values, a record cut short. Bad text first; an empty file.
case_bad_text() {
  head -n 20 "$root/examples/torus.tri" >in/good_part.tri
  { cat in/good_part.tri; printf '2.5 0 0 2.1x6506 1.25 0\r\n'; tail -n +21 "$root/examples/torus.tri"; } >in/bad.tri
  { cat in/good_part.tri; printf '2.5 0 0 2.16506 1.25 0\r\n'; } >in/tail.tri
  printf 'x 1 2\r\n' >in/bad_first.tri
  : >in/empty.tri
  run_blender
}

harness_start quorvel-addon "addon $case"
mkdir in
harness_run "$case"
