# The frame of the shell suites (faults/, mesh/, safe/ and gltf/),
# sourced by each: a fresh work folder per run, removed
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
#     has_bytes FILE               whether the file being written for output
#                                  FILE has bytes, looked for anew each time
#     await CMD...                 waits up to 10 s for CMD to succeed
#     ended PID                    whether the process has ended
#     count_in_message             the N of "(N records written)" in err
#     run_reset_input FILE CMD...  CMD with standard input a socket that gives
#                                  FILE's bytes, then fails with ECONNRESET;
#                                  sets $status, output to stdout and err
#     run_stopped OUT CMD...       CMD reading in.fifo, fed "data" and held
#                                  open, sent SIGTERM once OUT is being
#                                  written and 3000 records are shown; sets
#                                  $status, output to stdout and err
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

has_bytes() { test -s "$(being_written "$1")"; }

await() {
  local i
  for ((i = 0; i < 100; i++)); do
    "$@" && return 0
    sleep 0.1
  done
  return 1
}

ended() { ! kill -0 "$1" 2>/dev/null; }

count_in_message() { sed -n 's/.*(\([0-9]*\) records written.*/\1/p' err; }

# The other end of the socket is closed with a byte it has not read: the
# data sent before comes in, then the read fails.
run_reset_input() {
  local file=$1
  shift
  # The Perl program is in single quotes on purpose.
  # shellcheck disable=SC2016
  timeout -k 2 60 perl -MSocket -e '
    socketpair(my $a, my $b, AF_UNIX, SOCK_STREAM, PF_UNSPEC) or die "socketpair: $!";
    open(my $in, "<", shift @ARGV) or die "input: $!";
    my $data = do { local $/; <$in> };
    syswrite($a, "x") == 1 or die "write: $!";
    syswrite($b, $data) == length($data) or die "write: $!";
    close $b;
    open(STDIN, "<&", $a) or die "dup: $!";
    close $a;
    exec @ARGV or die "exec: $!";' "$file" "$@" >stdout 2>err
  # shellcheck disable=SC2034 # read by the suite that sourced this file
  status=$?
}

# The last record number shown is 3000, right after 2999 ("29993000" in
# the plain text of standard output).
run_stopped() {
  local out=$1
  shift
  mkfifo in.fifo
  sh -c 'exec >in.fifo; cat data; exec sleep 60' &
  helpers+=($!)
  "$@" >stdout 2>err &
  local running=$!
  helpers+=("$running")
  await has_bytes "$out" || fail "output not created"
  await grep -qF "29993000" stdout || fail "records not all read: $(tail -c 40 stdout)"
  kill -TERM "$running"
  if await ended "$running"; then
    wait "$running"
    # shellcheck disable=SC2034 # read by the suite that sourced this file
    status=$?
  else
    fail "no stop within 10 s of the signal"
  fi
}
