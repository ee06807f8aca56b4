# The frame of the shell suites (faults/faults.sh, mesh/stops.sh,
# mesh/options.sh), sourced by each: a fresh work folder per run, removed
# at the end together with every background helper, failures counted, and
# the case named on the command line run as the function case_NAME.
#
#     harness_start PREFIX LABEL   work folder $work, entered; messages
#                                  name LABEL; TERM unset (no console)
#     helpers+=(PID)               a background process to end at exit
#     pid=PID                      the program under test, killed at exit
#     fail TEXT...                 one failure, said on standard error
#     harness_run NAME             runs case_NAME, exits 0 when nothing failed
#     being_written FILE           the file a run is writing for output FILE:
#                                  the hidden new file beside it, if any
# shellcheck shell=bash

harness_cleanup() {
  local p
  [ -z "${pid-}" ] || kill -KILL "$pid" 2>/dev/null
  for p in "${helpers[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$work"
}

harness_start() {
  work=$(mktemp -d "${TMPDIR:-/tmp}/$1-XXXXXX")
  label=$2
  helpers=()
  pid=
  failures=0
  trap harness_cleanup EXIT
  cd "$work" || exit 2
  unset TERM  # no console: standard output holds plain text only
}

fail() { echo "FAIL [$label]: $*" >&2; failures=$((failures + 1)); }

harness_run() {
  if ! declare -F "case_$1" >/dev/null; then
    echo "no case $1" >&2
    exit 2
  fi
  "case_$1"
  [ "$failures" -eq 0 ] && echo "ok [$label]"
  exit $((failures > 0))
}

being_written() {
  local f
  for f in "$(dirname "$1")/.$(basename "$1").quorvel-"*; do
    [ -e "$f" ] && { echo "$f"; return; }
  done
  echo "$1"
}
