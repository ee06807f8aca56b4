#!/usr/bin/env bash
# The case_* functions are called by name; "test && test || fail" is meant.
# shellcheck disable=SC2317,SC2015
#
# Fault tests of the quorvel binary: files that cannot be used, FIFO input,
# stop signals, closed or broken standard streams, no controlling terminal.
# Each case checks the exit status, the message on standard error and the
# exact state of the output file.
#
#     faults.sh <quorvel binary> <case>     (cases: the case_* functions)
#
# Every wait is bounded, so that a hanging binary fails the case instead of
# hanging the suite.
set -u

quorvel=$1
name=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=tests/harness.sh
. "$here/../harness.sh"
harness_start quorvel-faults "$name"

# ---- data ------------------------------------------------------------------

# One record: the corners 1 to 9, then fifteen values that are dropped.
record="1 2 3 4 5 6 7 8 9 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5"
line="1.000000e+00 2.000000e+00 3.000000e+00 4.000000e+00 5.000000e+00 6.000000e+00 7.000000e+00 8.000000e+00 9.000000e+00"

# $1 copies of record or of line, each ended by CR LF.
copies() { [ "$1" -gt 0 ] && yes "$2" | head -n "$1" | awk '{ printf "%s\r\n", $0 }'; }
records() { copies "$1" "$record"; }
lines() { copies "$1" "$line"; }

# ---- running the binary ----------------------------------------------------

status=-1
# Runs quorvel with the arguments, standard output and error into out, err.
run() {
  timeout -k 2 30 "$quorvel" "$@" </dev/null >out 2>err
  status=$?
}

# Starts quorvel in the background (standard output and error into out, err).
# A shell without job control starts background commands with interrupts
# ignored, and an ignored stop signal stays ignored in quorvel: env gives
# them back their default action.
start() {
  env --default-signal=HUP,INT,TERM "$quorvel" "$@" </dev/null >out 2>err &
  pid=$!
}

# Waits up to $2 tenths of a second for process $1 to end; sets status.
finish_within() {
  local i
  for ((i = 0; i < $2; i++)); do
    if ! kill -0 "$1" 2>/dev/null; then wait "$1"; status=$?; return 0; fi
    sleep 0.1
  done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
  status=-1
  return 1
}

# Waits up to 10 s for file $1 to hold text $2.
await_text() {
  local i
  for ((i = 0; i < 100; i++)); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 10 s for output $1, as it is being written, to hold at least
# $2 bytes.
await_size() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(stat -c %s "$(being_written "$1")" 2>/dev/null || echo 0)" -ge "$2" ] && return 0
    sleep 0.1
  done
  return 1
}

# The stop signals as a mask of /proc/PID/status: HUP, INT and TERM.
stop_mask=$(((1 << 0) | (1 << 1) | (1 << 14)))

# The mask of signals that process $1 catches (SigCgt) or ignores (SigIgn).
signal_mask() {
  local hex
  hex=$(awk -v f="$2:" '$1 == f { print $2 }' "/proc/$1/status" 2>/dev/null)
  echo $((16#${hex:-0}))
}

# Waits up to 10 s until process $1 catches the stop signals and sleeps in
# a system call: it waits for something, ready for a signal.
await_waiting_with_handlers() {
  local i
  for ((i = 0; i < 100; i++)); do
    (($(signal_mask "$1" SigCgt) & stop_mask)) &&
      [ "$(awk '$1 == "State:" { print $2 }' "/proc/$1/status" 2>/dev/null)" = S ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to 10 s until process $1 has taken the first stop signal: its
# standard output, a display stream, is then on the null device, and the
# next stop signal ends it.
await_first_stop_taken() {
  local i
  for ((i = 0; i < 100; i++)); do
    [ "$(readlink "/proc/$1/fd/1")" = /dev/null ] && return 0
    sleep 0.1
  done
  return 1
}

# Fills FIFO $1 until a further write would wait: dd writes 4 KiB without
# waiting, or fails once the pipe is full. A pipe holds 64 KiB at most here.
fill_fifo() {
  local i
  for ((i = 0; i < 64; i++)); do
    dd if=/dev/zero of="$1" bs=4096 count=1 oflag=nonblock status=none 2>/dev/null || return 0
  done
  return 1
}

# Starts a helper in the background (killed at exit).
helper() { "$@" & helpers+=($!); }

# ---- checks ----------------------------------------------------------------

expect_status() { [ "$status" -eq "$1" ] || fail "status $status, expected $1"; }

# Standard error is exactly the one line $1, or empty when $1 is.
expect_error() {
  local got want=${1:+$1$'\n'}
  got=$(cat err; printf x)
  [ "$got" = "${want}x" ] || fail "stderr [${got%x}], expected [$1]"
}

# File $1 holds exactly the bytes that command ${@:2} prints.
expect_file() {
  local f=$1; shift
  if [ ! -f "$f" ]; then fail "$f missing"; return; fi
  cmp -s "$f" <("$@") || fail "$f: $(wc -c <"$f") bytes, not the expected $("$@" | wc -c)"
}

expect_absent() { [ ! -e "$1" ] && [ ! -L "$1" ] || fail "$1 exists"; }

expect_summary() {
  local want="Conversion complete : $1 lines scanned and written."$'\r\n'
  [ "$(tail -c ${#want} out; printf x)" = "${want}x" ] || fail "summary for $1 missing: $(tail -c 80 out | od -c | head -3)"
}

expect_no_summary() { ! grep -q "Conversion complete" out || fail "summary shown after a failure"; }

# ---- files that cannot be used ---------------------------------------------

case_full_device() {
  records 2 >in.tri
  run in.tri /dev/full
  expect_status 4
  expect_error "quorvel: /dev/full: write failed: No space left on device (0 records written)"
  expect_no_summary
  # Larger than the output buffer: the failure comes in the middle of the run.
  records 2000 >big.tri
  run big.tri /dev/full
  expect_status 4
  expect_error "quorvel: /dev/full: write failed: No space left on device (0 records written)"
  expect_no_summary
}

# Refused when opened, as a missing input: the output is neither created
# nor emptied.
case_input_directory() {
  mkdir folder
  run folder out.raw
  expect_status 2
  expect_error "quorvel: folder: cannot open: Is a directory"
  expect_absent out.raw
  expect_no_summary
  lines 2 >out.raw
  run folder/ out.raw
  expect_status 2
  expect_error "quorvel: folder/: cannot open: Is a directory"
  expect_file out.raw lines 2
}

case_output_cannot_be_created() {
  records 2 >in.tri
  run in.tri missing/out.raw
  expect_status 2
  expect_error "quorvel: missing/out.raw: cannot create: No such file or directory"
  expect_absent missing

  mkdir folder
  run in.tri folder
  expect_status 2
  expect_error "quorvel: folder: cannot create: Is a directory"
  [ -d folder ] && [ -z "$(ls -A folder)" ] || fail "folder changed"
  expect_no_summary
}

case_output_is_input() {
  records 3 >in.tri
  cp in.tri kept.tri
  ln -s in.tri soft.tri
  ln in.tri hard.tri
  mkdir sub && ln -s ../in.tri sub/up.tri
  local out
  for out in in.tri ./in.tri soft.tri hard.tri sub/up.tri "$work/in.tri"; do
    run in.tri "$out"
    expect_status 2
    expect_error "quorvel: $out: is the input file in.tri; nothing written"
    expect_file in.tri cat kept.tri
    expect_no_summary
  done
  # The same the other way round: the link as input, the file as output.
  run soft.tri in.tri
  expect_status 2
  expect_file in.tri cat kept.tri
}

# ---- FIFO input --------------------------------------------------------------

# The writer closes in the middle of a record: the complete records are kept.
case_fifo_writer_stops_mid_record() {
  mkfifo in.fifo
  { records 2; printf '1 2 3'; } >data
  helper sh -c 'cat data >in.fifo'
  run in.fifo out.raw
  expect_status 0
  expect_error "quorvel: in.fifo: ignored 3 values after the last complete record"
  expect_file out.raw lines 2
  expect_summary 2
}

# The writer closes right after a record: nothing is warned.
case_fifo_writer_stops_at_boundary() {
  mkfifo in.fifo
  records 2 >data
  helper sh -c 'cat data >in.fifo'
  run in.fifo out.raw
  expect_status 0
  expect_error ""
  expect_file out.raw lines 2
  expect_summary 2
  # The last number ends the data, with no line end after it.
  { records 1; printf '%s' "$record"; } >data
  helper sh -c 'cat data >in.fifo'
  run in.fifo out.raw
  expect_status 0
  expect_file out.raw lines 2
  expect_summary 2
}

# A slow writer: a number arrives in two parts with a pause between them.
case_fifo_slow_writer() {
  mkfifo in.fifo
  helper sh -c "{ printf '%s\r\n1 2 3 4.' '$record'; sleep 0.3; printf '5 5 6 7 8 9';
                  sleep 0.3; printf ' 0%.0s' \$(seq 15); printf '\r\n'; } >in.fifo"
  run in.fifo out.raw
  expect_status 0
  expect_error ""
  expect_file out.raw printf '%s\r\n%s\r\n' "$line" "${line/4.000000e+00/4.500000e+00}"
  expect_summary 2
}

# ---- stop signals --------------------------------------------------------------

# A signal while the run waits for the rest of a record from a FIFO whose
# writer keeps it open: a prompt stop with the record before it written.
signal_while_waiting() {
  local sig=$1 number=$2
  mkfifo in.fifo
  helper sh -c "exec >in.fifo; printf '%s\r\n1 2' '$record'; exec sleep 60"
  start in.fifo out.raw
  await_text out "Processing line : 1" || fail "first record not shown"
  kill "-$sig" "$pid"
  finish_within "$pid" 50 || fail "no stop within 5 s of SIG$sig"
  expect_status $((128 + number))
  expect_error "quorvel: interrupted by signal $number (1 records written to out.raw)"
  expect_file out.raw lines 1
  expect_no_summary
}

case_sigint_while_waiting() { signal_while_waiting INT 2; }
case_sigterm_while_waiting() { signal_while_waiting TERM 15; }
case_sighup_while_waiting() { signal_while_waiting HUP 1; }

# A signal while the input is still being opened: a FIFO with no writer yet.
case_signal_waiting_for_writer() {
  mkfifo in.fifo
  start in.fifo out.raw
  await_waiting_with_handlers "$pid" || fail "no wait for the writer seen"
  kill -TERM "$pid"
  finish_within "$pid" 50 || fail "no stop within 5 s"
  expect_status 143
  grep -q '^quorvel: .*signal 15.*0 records' err && [ "$(wc -l <err)" -eq 1 ] ||
    fail "stderr [$(cat err)], expected one line naming signal 15 and 0 records"
  expect_absent out.raw
}

# A signal in the middle of a long run over a steady stream: the output
# holds whole lines, as many as the message says.
case_signal_during_run() {
  mkfifo in.fifo
  helper sh -c "exec >in.fifo; while :; do printf '%s\r\n' '$record'; done"
  start in.fifo out.raw
  await_text out "Processing line : 12" || fail "run did not start"
  await_size out.raw 200000 || fail "nothing written"
  kill -INT "$pid"
  finish_within "$pid" 50 || fail "no stop within 5 s"
  expect_status 130
  local count
  count=$(sed -n 's/^quorvel: interrupted by signal 2 (\([0-9]*\) records written to out.raw)$/\1/p' err)
  if [ -z "$count" ]; then fail "stderr [$(cat err)]"; return; fi
  [ "$count" -gt 0 ] || fail "no record written before the signal"
  expect_file out.raw lines "$count"
}

# The stop message for signal $1 and an output of whole lines, as many as
# it says.
expect_stopped() {
  local count
  count=$(sed -n "s/^quorvel: interrupted by signal $1 (\([0-9]*\) records written to out.raw)\$/\1/p" err)
  if [ -z "$count" ] || [ "$(wc -l <err)" -ne 1 ]; then fail "stderr [$(cat err)], expected the stop by signal $1"; return; fi
  expect_file out.raw lines "$count"
}

# A run ended by a signal's default action before it completed its output:
# the new file is removed, and no output was there before.
expect_nothing_left() {
  local f
  for f in out.raw .out.raw.*; do
    [ -e "$f" ] && fail "$f left behind"
  done
}

# The same, or else (the first signal's run completed its new output before
# it waited to say so) an output of whole lines.
expect_whole_or_nothing() {
  local f n
  for f in .out.raw.*; do
    [ -e "$f" ] && fail "$f left behind"
  done
  [ -e out.raw ] || return
  n=$(wc -l <out.raw)
  expect_file out.raw lines "$n"
}

# Starts a run over an endless stream of records with standard output (and
# standard error when $1 is "both") going to a FIFO that a reader holds open
# but never reads, and returns once that FIFO is full: from then on every
# display write waits. The run goes through the command in launch, if any.
launch=()
start_display_blocked() {
  rm -f in.fifo display.fifo errors.fifo out.raw
  mkfifo in.fifo display.fifo errors.fifo
  helper sh -c "yes '$record' >in.fifo"
  helper sh -c 'exec sleep 120 <display.fifo'
  if [ "${1:-}" = both ]; then
    helper sh -c 'exec sleep 120 <errors.fifo'
    env --default-signal=HUP,INT,TERM "${launch[@]}" "$quorvel" in.fifo out.raw </dev/null >display.fifo 2>errors.fifo &
  else
    env --default-signal=HUP,INT,TERM "${launch[@]}" "$quorvel" in.fifo out.raw </dev/null >display.fifo 2>err &
  fi
  pid=$!
  await_size out.raw 1 || { fail "run did not start"; return 1; }
  fill_fifo display.fifo || { fail "standard output never full"; return 1; }
  [ "${1:-}" != both ] || fill_fifo errors.fifo || { fail "standard error never full"; return 1; }
}

# Two stop signals sent at once, numbers $1 and $2: both may be pending
# together, and then the lower number comes first. The one taken first
# decides the message; either the run ends by itself, with the status for
# that same signal and whole lines as many as the message says, or the
# other one ends it by its default action, after one line that names both
# and says that the new output was removed (or nothing, had the run's own
# message begun).
expect_pair_ending() {
  local named
  named=$(sed -n 's/^quorvel: interrupted by signal \([0-9]*\) .*/\1/p' err)
  if [ "$status" -ne $((128 + $1)) ] && [ "$status" -ne $((128 + $2)) ]; then
    fail "status $status after signals $1 and $2"
  elif [ -n "$named" ] && [ "$status" -eq $((128 + named)) ]; then
    expect_stopped "$named"
  elif grep -qx "quorvel: interrupted by signal $(($1 + $2 - status + 128)), then $((status - 128)) ([0-9]* records converted; out.raw removed)" err; then
    expect_nothing_left
  elif [ -s err ] && { [ -z "$named" ] || [ "$named" -ne $(($1 + $2 - status + 128)) ]; }; then
    fail "status $status, stderr [$(cat err)]"
  fi
}

# Pairs of different stop signals while nobody reads standard output.
# - The first alone ends the run promptly, with its message and status, and
#   whole lines in the output.
# - Both at once: see expect_pair_ending.
# - With standard error blocked too, the run waits to write its message
#   after the first; the second ends it at once, its own line dropped
#   rather than waited for.
case_stop_pairs_display_blocked() {
  local pair first n1 second n2
  for pair in INT:2:TERM:15 TERM:15:INT:2 HUP:1:INT:2; do
    IFS=: read -r first n1 second n2 <<<"$pair"

    if start_display_blocked; then
      kill "-$first" "$pid"
      finish_within "$pid" 50 || fail "SIG$first: no stop within 5 s"
      expect_status $((128 + n1))
      expect_stopped "$n1"
    fi

    if start_display_blocked; then
      kill "-$first" "$pid"
      kill "-$second" "$pid" 2>/dev/null  # it may have ended already
      finish_within "$pid" 50 || fail "SIG$first, SIG$second: no stop within 5 s"
      expect_pair_ending "$n1" "$n2"
    fi

    if start_display_blocked both; then
      kill "-$first" "$pid"
      await_first_stop_taken "$pid" || fail "SIG$first not taken"
      kill "-$second" "$pid"
      finish_within "$pid" 50 || fail "SIG$second after SIG$first: no end within 5 s"
      expect_status $((128 + n2))
      expect_whole_or_nothing
    fi
  done

  # One processor: the record loop itself waits in the display write.
  launch=(taskset -c 0)
  if command -v taskset >/dev/null && start_display_blocked; then
    kill -INT "$pid"
    finish_within "$pid" 50 || fail "one processor: no stop within 5 s"
    expect_status 130
    expect_stopped 2
  fi
  launch=()
}

# A stop signal that was ignored when quorvel started (nohup, a background
# job of a shell that ignores interrupts) stays ignored; the next stop
# signal stops the run. The ignored one is sent first; where it is also the
# lower number, a caught one would be taken first even when both are
# pending at once. /proc tells whether it is still ignored.
ignored_then_other() {
  local ignored=$1 other=$2 number=$3
  shift 3
  # A new output, which keeps the records written; and no text of the
  # run before, which would seem to come from this one.
  rm -f in.fifo out.raw out err
  mkfifo in.fifo
  helper sh -c "exec >in.fifo; printf '%s\r\n1 2' '$record'; exec sleep 60"
  "$@" "$quorvel" in.fifo out.raw </dev/null >out 2>err 3>&- &
  pid=$!
  await_text out "Processing line : 1" || fail "first record not shown"
  local ignored_number
  ignored_number=$(kill -l "$ignored")
  (($(signal_mask "$pid" SigIgn) & (1 << (ignored_number - 1)))) || fail "SIG$ignored no longer ignored"
  kill "-$ignored" "$pid"
  kill "-$other" "$pid"
  finish_within "$pid" 50 || fail "no stop within 5 s"
  expect_status $((128 + number))
  expect_error "quorvel: interrupted by signal $number (1 records written to out.raw)"
  expect_file out.raw lines 1
}

case_ignored_stop_signals() {
  ignored_then_other HUP INT 2 env --default-signal=INT,TERM nohup
  ignored_then_other INT TERM 15 env --default-signal=HUP,TERM --ignore-signal=INT
  ignored_then_other TERM INT 2 env --default-signal=HUP,INT --ignore-signal=TERM
}

# ---- standard streams and terminal --------------------------------------------

case_stdout_closed() {
  records 3 >in.tri
  timeout -k 2 30 "$quorvel" in.tri out.raw </dev/null >&- 2>err
  status=$?
  expect_status 0
  expect_error ""
  expect_file out.raw lines 3
  # All three closed: the output file must not take the place of one.
  timeout -k 2 30 "$quorvel" in.tri out.raw <&- >&- 2>&-
  status=$?
  expect_status 0
  expect_file out.raw lines 3
}

# More progress text than a pipe holds, so that writing it meets the closed
# pipe for certain.
case_stdout_broken_pipe() {
  records 20000 >in.tri
  timeout -k 2 60 "$quorvel" in.tri out.raw </dev/null 2>err | head -c 1 >/dev/null
  status=${PIPESTATUS[0]}
  expect_status 0
  expect_error ""
  expect_file out.raw lines 20000
  # A reader that exits at once.
  rm out.raw
  timeout -k 2 60 "$quorvel" in.tri out.raw </dev/null 2>err | true
  status=${PIPESTATUS[0]}
  expect_status 0
  expect_error ""
  expect_file out.raw lines 20000
}

# Standard output that is read late: the progress numbers wait for the
# reader while the conversion runs on. Every number must still be there, in
# order, before the summary, and one processor (numbers shown directly)
# must print the same bytes.
case_progress_every_number() {
  records 20000 >in.tri
  { timeout -k 2 60 "$quorvel" in.tri out.raw </dev/null 2>err; echo $? >status; } | { sleep 1; cat; } >out
  status=$(cat status)
  expect_status 0
  expect_error ""
  expect_file out.raw lines 20000
  local want
  want="Processing line : $(seq -s '' 1 20000)Conversion complete : 20000 lines scanned and written."
  grep -qF -- "$want" out || fail "numbers missing or out of order: $(tail -c 120 out | od -c | head -4)"
  if command -v taskset >/dev/null; then
    timeout -k 2 60 taskset -c 0 "$quorvel" in.tri one.raw </dev/null >one 2>err
    cmp -s out one || fail "one processor prints other bytes"
    cmp -s out.raw one.raw || fail "one processor writes another file"
  fi
}

# Standard output to a file: after the banner, the label, every record
# number one after another (many blocks' worth), then the summary.
case_progress_file_every_number() {
  local n=150000
  records "$n" >in.tri
  run in.tri out.raw
  expect_status 0
  expect_error ""
  head -n 5 out >banner
  tail -c +$(($(wc -c <banner) + 1)) out >rest
  { printf 'Processing line : '; seq -s '' 1 "$n" | tr -d '\n'
    printf 'Conversion complete : %d lines scanned and written.\r\n' "$n"; } >want
  cmp -s rest want || fail "standard output after the banner: $(cmp rest want 2>&1)"
}

# Input from a FIFO fed three records at a time: the numbers reach standard
# output (a file, then a pipe) before the run waits for the next three, the
# last two of each three within moments of the first.
case_progress_before_waiting() {
  local to k shown
  for to in file pipe; do
    rm -f in.fifo out
    mkfifo in.fifo
    exec 3<>in.fifo
    if [ "$to" = file ]; then
      env --default-signal=HUP,INT,TERM "$quorvel" in.fifo out.raw </dev/null >out 2>err 3>&- &
    else
      (set -o pipefail
       env --default-signal=HUP,INT,TERM "$quorvel" in.fifo out.raw </dev/null 2>err | cat >out) 3>&- &
    fi
    pid=$!
    shown=
    for ((k = 3; k <= 12; k += 3)); do
      records 3 >&3
      shown=$shown$((k - 2))$((k - 1))$k
      await_text out "Processing line : $shown" ||
        fail "$to: number $k not out before the next records: $(tail -c 40 out) $(cat err)"
    done
    exec 3>&-
    finish_within "$pid" 100 || fail "$to: no end"
    expect_status 0
    expect_summary 12
    grep -qF "Processing line : ${shown}Conversion complete" out || fail "$to: $(tail -c 100 out)"
  done
}

case_no_controlling_terminal() {
  records 12 >in.tri
  TERM=xterm timeout -k 2 30 setsid -w "$quorvel" in.tri out.raw </dev/null >out 2>err
  status=$?
  expect_status 0
  expect_error ""
  expect_file out.raw lines 12
  expect_summary 12
  ! grep -q $'\x1b' out || fail "control sequences on standard output"
}

# ---- inputs found by fuzzing and by hand -----------------------------------------

# Each fixture inputs/NAME.tri converts to inputs/NAME.raw with the status
# and the message in inputs/NAME.expect (first line the status, the rest
# the expected standard error, with @ in place of the input's path).
case_odd_inputs() {
  local expect tri
  for expect in "$here"/inputs/*.expect; do
    tri=${expect%.expect}.tri
    rm -f out.raw  # a run that fails at the start would keep it
    run "$tri" out.raw
    expect_status "$(head -n 1 "$expect")"
    expect_error "$(tail -n +2 "$expect" | sed "s|@|$tri|")"
    expect_file out.raw cat "${expect%.expect}.raw"
  done
}

# A line of 10 MB holding 137,971 records, and one number of 10 MB.
case_long_line() {
  yes "$record" | head -n 137971 | tr '\n' ' ' >in.tri
  run in.tri out.raw
  expect_status 0
  expect_error "quorvel: in.tri:1:79: record 2 begins inside a line, so the values before it are likely short or long; 137970 records began inside a line"
  expect_file out.raw lines 137971
  expect_summary 137971
  # 1 and ten million zeros is beyond every finite value.
  { printf 1; head -c 10000000 /dev/zero | tr '\0' '0'; printf ' 1%.0s' $(seq 23); } >in.tri
  run in.tri out.raw
  expect_status 0
  expect_file out.raw printf '+INF%.0s 1.000000e+00 1.000000e+00 1.000000e+00 1.000000e+00 1.000000e+00 1.000000e+00 1.000000e+00 1.000000e+00\r\n' x
}

# ----------------------------------------------------------------------------------

harness_run "$name"
