#!/usr/bin/env bash
# shellcheck disable=SC2317  # records is run through streamed
# Scale check of the quorvel binary, run by hand (not in CI):
#
#     bench/scale.sh build/release/quorvel
#
#  1. 3 GiB streamed through a pipe: peak memory (maximum resident set size)
#     under 8 MB and the same as for 1 MiB streamed the same way;
#  2. one number token of 100 MB reads correctly, in the same memory;
#  3. a file of 10 million records converts and the summary says 10000000;
#  4. the mesh formats (STL, OBJ, PLY, without --weld) each stream 1 MiB and
#     3 GiB through a pipe to /dev/null in the same memory as 1 MiB, under
#     5 MB. FORMATS="stl obj ply" (the default) chooses them, "" skips this.
#
# Inputs are generated on the fly; the big output goes to a FIFO that only
# counts it, and the one file written is deleted at the end. Needs
# /usr/bin/time (Debian package "time").
set -uo pipefail

quorvel=$(realpath "${1:-build/release/quorvel}")
[ -x "$quorvel" ] || { echo "usage: $0 <quorvel binary>" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (apt-get install time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-scale-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
unset TERM

limit_kb=8192   # 8 MB
# Identical runs differ by up to about 250 KB in peak memory (where the
# loader and the C library happen to land), so the baseline is the highest
# of five 1 MiB runs and "the same" allows a little over that.
slack_kb=128
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# 78 bytes with its CR LF; its line in the output is 118 bytes.
record="1 2 3 4 5 6 7 8 9 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5"
line="1.000000e+00 2.000000e+00 3.000000e+00 4.000000e+00 5.000000e+00 6.000000e+00 7.000000e+00 8.000000e+00 9.000000e+00"
records() { yes "$record"$'\r' | head -n "$1"; }

# Runs quorvel on standard input (a pipe) with the output counted through a
# FIFO. $1 names the run; the rest of the line generates the input.
# Leaves NAME.status, NAME.time (from /usr/bin/time -v), NAME.bytes (output
# size), NAME.sum (the end of standard output), NAME.err. Standard output
# (the progress numbers) goes to a file: far cheaper than a pipe.
streamed() {
  local name=$1; shift
  mkfifo "$name.fifo"
  wc -c <"$name.fifo" >"$name.bytes" &
  local counter=$!
  "$@" | /usr/bin/time -v -o "$name.time" "$quorvel" /dev/stdin "$name.fifo" >"$name.out" 2>"$name.err"
  echo "${PIPESTATUS[1]}" >"$name.status"
  wait "$counter"
  tail -c 120 "$name.out" >"$name.sum"
  rm -f "$name.fifo" "$name.out"
}

peak() { awk '/Maximum resident set size/ { print $NF }' "$1.time"; }
seconds() { awk -F': ' '/Elapsed \(wall clock\)/ { print $2 }' "$1.time"; }
summary_count() { sed -n 's/.*Conversion complete : \([0-9]*\) lines.*/\1/p' "$1.sum" | tail -n 1; }

# A run converted n records, each into one 118-byte line.
expect_records() {
  local name=$1 n=$2
  [ "$(cat "$name.status")" = 0 ] || fail "$name: status $(cat "$name.status"): $(cat "$name.err")"
  [ "$(summary_count "$name")" = "$n" ] || fail "$name: summary says '$(summary_count "$name")', not $n"
  [ "$(cat "$name.bytes")" = $((n * 118)) ] || fail "$name: $(cat "$name.bytes") output bytes, not $((n * 118))"
}

expect_memory() {
  local name=$1 kb base
  kb=$(peak "$name")
  base=$baseline_kb
  [ "$kb" -lt "$limit_kb" ] || fail "$name: peak $kb KB, not under $limit_kb KB"
  [ $((kb - base)) -le "$slack_kb" ] || fail "$name: peak $kb KB, against up to $base KB for 1 MiB"
}

report() {
  printf '%-6s %14s bytes in  peak %6s KB  %12s elapsed\n' "$1" "$2" "$(peak "$1")" "$(seconds "$1")"
}

# ---- 1. 1 MiB and 3 GiB through a pipe ---------------------------------------

small_n=13444       # 1,048,632 bytes
big_n=41297763      # 3,221,225,514 bytes
baseline_kb=0
small_peaks=()
for _ in 1 2 3 4 5; do
  streamed small records "$small_n"
  expect_records small "$small_n"
  small_peaks+=("$(peak small)")
  [ "$(peak small)" -gt "$baseline_kb" ] && baseline_kb=$(peak small)
done
report small $((small_n * 78))
echo "small: peaks of five runs ${small_peaks[*]} KB"
streamed big records "$big_n"
expect_records big "$big_n"
expect_memory big
report big $((big_n * 78))

# ---- 2. one token of 100 MB ----------------------------------------------------

# 50,000,000 leading zeros, 1.5, then 50,000,000 sevens: 1.5777... written
# as 1.577778e+00. Leading zeros must not use up the 18 significant digits.
token() {
  head -c 50000000 /dev/zero | tr '\0' '0'
  printf 1.5
  head -c 50000000 /dev/zero | tr '\0' '7'
  printf ' %s\r\n' "${record#* }"
}
streamed token token
expect_records token 1
expect_memory token
report token 100000003
# The output went to the counter; convert the same token into a file.
token | "$quorvel" /dev/stdin token.raw >/dev/null 2>&1
[ "$(cat token.raw)" = "${line/1.000000e+00/1.577778e+00}"$'\r' ] ||
  fail "token: got line $(head -c 130 token.raw)"
rm -f token.raw

# ---- 3. ten million records in a file ------------------------------------------

# Each record carries its number as x1, so the last line shows 1.000000e+07.
awk 'BEGIN { for (i = 1; i <= 10000000; i++)
               printf "%d 2 3 4 5 6 7 8 9 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5\r\n", i }' >ten.tri
/usr/bin/time -v -o file.time "$quorvel" ten.tri ten.raw >file.out 2>file.err
status=$?
tail -c 120 file.out >file.sum
[ "$status" = 0 ] || fail "file: status $status: $(cat file.err)"
[ "$(summary_count file)" = 10000000 ] || fail "file: summary says '$(summary_count file)'"
[ "$(wc -l <ten.raw)" = 10000000 ] || fail "file: $(wc -l <ten.raw) lines"
[ "$(tail -n 1 ten.raw)" = "${line/1.000000e+00/1.000000e+07}"$'\r' ] || fail "file: last line $(tail -n 1 ten.raw)"
report file "$(stat -c %s ten.tri)"
echo "file: summary says $(summary_count file), output $(stat -c %s ten.raw) bytes"
rm -f ten.tri ten.raw file.out

# ---- 4. the mesh formats --------------------------------------------------------

# Like streamed, with the format given and the output to /dev/null, which
# takes the seek that STL and PLY need at the end.
streamed_format() { # name format records
  records "$3" | /usr/bin/time -v -o "$1.time" "$quorvel" -f "$2" /dev/stdin /dev/null >"$1.out" 2>"$1.err"
  echo "${PIPESTATUS[1]}" >"$1.status"
  tail -c 120 "$1.out" >"$1.sum"
  rm -f "$1.out"
}

expect_done() { # name records
  [ "$(cat "$1.status")" = 0 ] || fail "$1: status $(cat "$1.status"): $(cat "$1.err")"
  [ "$(summary_count "$1")" = "$2" ] || fail "$1: summary says '$(summary_count "$1")', not $2"
}

for format in ${FORMATS-stl obj ply}; do
  baseline_kb=0
  peaks=()
  for _ in 1 2 3; do
    streamed_format "small_$format" "$format" "$small_n"
    expect_done "small_$format" "$small_n"
    peaks+=("$(peak "small_$format")")
    [ "$(peak "small_$format")" -gt "$baseline_kb" ] && baseline_kb=$(peak "small_$format")
  done
  echo "small_$format: peaks of three runs ${peaks[*]} KB"
  streamed_format "big_$format" "$format" "$big_n"
  expect_done "big_$format" "$big_n"
  limit_kb=4882 expect_memory "big_$format"  # 5,000,000 bytes
  report "big_$format" $((big_n * 78))
done

[ "$failures" -eq 0 ] && echo "scale check passed" || echo "scale check: $failures failure(s)"
exit $((failures > 0))
