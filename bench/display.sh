#!/usr/bin/env bash
# What the progress display costs: a default run against the same run with
# -q, in a real pseudo-terminal and with standard output to a file, and the
# CPU time of raw with -q against an earlier commit's build.
#
#     bench/display.sh [records]          (default 2000000)
#
# Environment:
#   QUORVEL_BIN        the binary measured (default build/release/quorvel,
#                      built with the release preset when missing)
#   BASE               a commit to hold the -q CPU time against (default
#                      none): its tree is built apart, in the work folder
#   QUORVEL_BENCH_DIR  work folder on tmpfs (default /dev/shm/quorvel-display)
#   ROUNDS             rounds (default 5)
#
# Cases, each round running every command once, one after the other:
#   pty    the run in a pseudo-terminal of 80x25 made by script(1), TERM=xterm,
#          against the same with -q; target <= 1.2 in wall time
#   file   standard output to a file on tmpfs, no terminal, against the same
#          with -q; target <= 1.2 in wall time
#   base   CPU time (user + system) with -q and standard output to /dev/null,
#          against BASE's build; target within 3 % either way
# Each line of the table gives the median over the rounds of the ratio
# within a round, with its smallest and largest value, the ratio of the
# best times (least disturbed by other work on a busy machine), and the
# median times. With valgrind, also instructions over the first
# INSTR_RECORDS records (default 200000), which the machine's load does not
# move: the default run to a file against -q, and -q against BASE. The checks at the end compare the bytes of standard output with
# the expected sequence and the output files with each other.
set -euo pipefail

records=${1:-2000000}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
work=${QUORVEL_BENCH_DIR:-/dev/shm/quorvel-display}
rounds=${ROUNDS:-5}
q=${QUORVEL_BIN:-$root/build/release/quorvel}
base=${BASE:-}

say() { printf '== %s\n' "$*" >&2; }

command -v script >/dev/null || { say "script(1) (package bsdutils or util-linux) is missing"; exit 2; }
[ -x /usr/bin/time ] || { say "/usr/bin/time (package time) is missing"; exit 2; }

mkdir -p "$work"
if [ ! -x "$q" ]; then
  say "building $q"
  (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release -j2 --target quorvel >/dev/null)
fi

base_bin=
if [ -n "$base" ]; then
  base_bin=$work/base-$base/build/quorvel
  if [ ! -x "$base_bin" ]; then
    say "building $base in $work/base-$base"
    rm -rf "$work/base-$base"
    mkdir -p "$work/base-$base"
    git -C "$root" archive "$base" | tar -x -C "$work/base-$base"
    cmake -S "$work/base-$base" -B "$work/base-$base/build" -DCMAKE_BUILD_TYPE=Release \
      -DQUORVEL_TESTS=OFF >/dev/null
    cmake --build "$work/base-$base/build" -j2 --target quorvel >/dev/null
  fi
fi

in=$work/input.tri
stamp="$(md5sum <"$here/make_input.py" | cut -c1-12) $records"
if [ ! -f "$in" ] || [ "$(cat "$in.stamp" 2>/dev/null)" != "$stamp" ]; then
  say "making $in ($records records)"
  python3 "$here/make_input.py" -n "$records" >"$in.tmp"
  mv "$in.tmp" "$in"
  echo "$stamp" >"$in.stamp"
fi

times=$work/times.tsv
: >"$times"

# measure ROUND NAME COMMAND...: one run, its wall, user and system seconds
# added to the table of times.
measure() {
  local round=$1 name=$2
  shift 2
  /usr/bin/time -f "$round	$name	%e	%U	%S" -a -o "$times" "$@" </dev/null >/dev/null 2>&1 ||
    { say "$name failed"; exit 1; }
}

# plain COMMAND: no controlling terminal, no TERM, so the console is off.
plain=(setsid -w env -u TERM sh -c)
# pty COMMAND: a pseudo-terminal of its own, 80x25, as the controlling
# terminal and standard output; script copies what comes out of it to
# /dev/null.
pty() { echo "stty cols 80 rows 25; exec env TERM=xterm $1"; }

Q=$(printf '%q' "$q")
B=$(printf '%q' "$base_bin")
IN=$(printf '%q' "$in")
W=$(printf '%q' "$work")
for r in $(seq 1 "$rounds"); do
  say "round $r of $rounds"
  measure "$r" pty_default script -qec "$(pty "$Q $IN $W/out.pty")" /dev/null
  measure "$r" pty_quiet script -qec "$(pty "$Q -q $IN $W/out.pty")" /dev/null
  measure "$r" file_default "${plain[@]}" "exec $Q $IN $W/out.file >$W/stdout.txt"
  measure "$r" file_quiet "${plain[@]}" "exec $Q -q $IN $W/out.file >$W/quiet.txt"
  measure "$r" null_quiet "${plain[@]}" "exec $Q -q $IN $W/out.null >/dev/null"
  if [ -n "$base_bin" ]; then
    measure "$r" base_null_quiet "${plain[@]}" "exec $B -q $IN $W/out.base >/dev/null"
  fi
done

# Instructions over the first INSTR_RECORDS records (default 200000), a
# figure the machine's load does not move: raw with -q, with standard
# output to a file, and with -q in BASE's build.
instr=$work/instructions.tsv
: >"$instr"
if command -v valgrind >/dev/null; then
  say "instructions under callgrind"
  head -n "${INSTR_RECORDS:-200000}" "$in" >"$work/slice.tri"
  counted() { # name command
    setsid -w env -u TERM sh -c "exec valgrind --tool=callgrind --callgrind-out-file=$W/cg.$1 $2" \
      </dev/null >/dev/null 2>&1
    printf '%s\t%s\n' "$1" "$(callgrind_annotate "$work/cg.$1" 2>/dev/null |
      awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')" >>"$instr"
  }
  counted quiet "$Q -q $W/slice.tri $W/out.slice"
  counted file "$Q $W/slice.tri $W/out.slice >$W/stdout.slice"
  [ -z "$base_bin" ] || counted base "$B -q $W/slice.tri $W/out.slice"
  rm -f "$work"/cg.* "$work"/*.slice "$work/slice.tri"
fi

say "checking the bytes"
cmp -s "$work/out.pty" "$work/out.file" || { say "the pty and file runs wrote different output"; exit 1; }
cmp -s "$work/out.file" "$work/out.null" || { say "the default and -q runs wrote different output"; exit 1; }
[ -z "$base_bin" ] || cmp -s "$work/out.null" "$work/out.base" || { say "$base wrote different output"; exit 1; }
[ ! -s "$work/quiet.txt" ] || { say "-q printed something"; exit 1; }
python3 - "$work/stdout.txt" "$records" <<'EOF'
import sys
text = open(sys.argv[1], "rb").read()
n = int(sys.argv[2])
numbers = "".join(str(i) for i in range(1, n + 1))
want = ("Processing line : " + numbers
        + "Conversion complete : %d lines scanned and written.\r\n" % n).encode()
if not text.endswith(want):
    sys.exit("standard output does not end in the label, every number and the summary")
EOF

python3 - "$times" "$instr" <<'EOF'
import statistics
import sys

rows = [line.rstrip("\n").split("\t") for line in open(sys.argv[1])]
runs = {}
for rnd, name, wall, user, system in rows:
    runs.setdefault(name, {})[rnd] = (float(wall), float(user) + float(system))


def line(label, a, b, col, target):
    if a not in runs or b not in runs:
        return
    rounds = sorted(set(runs[a]) & set(runs[b]))
    ratios = [runs[a][r][col] / runs[b][r][col] for r in rounds]
    med_a = statistics.median(runs[a][r][col] for r in rounds)
    med_b = statistics.median(runs[b][r][col] for r in rounds)
    best = min(runs[a][r][col] for r in rounds) / min(runs[b][r][col] for r in rounds)
    print("%-28s %6.3f  (%5.3f to %5.3f)  %6.3f  %6.2f s / %6.2f s  %s" % (
        label, statistics.median(ratios), min(ratios), max(ratios), best, med_a, med_b,
        target))


print("%-28s %6s  %-18s  %6s  %-19s  %s" % (
    "measure", "ratio", "range", "best", "median times", "target"))
line("pty: default / -q, wall", "pty_default", "pty_quiet", 0, "<= 1.2")
line("pty: default / -q, CPU", "pty_default", "pty_quiet", 1, "")
line("file: default / -q, wall", "file_default", "file_quiet", 0, "<= 1.2")
line("file: default / -q, CPU", "file_default", "file_quiet", 1, "")
line("raw -q: this / base, CPU", "null_quiet", "base_null_quiet", 1, "0.97 to 1.03")
line("raw -q: this / base, wall", "null_quiet", "base_null_quiet", 0, "")
counts = dict(line.split() for line in open(sys.argv[2]))


def instructions(label, a, b):
    if counts.get(a) and counts.get(b):
        print("%-28s %6.4f  (%s / %s instructions)" % (
            label, int(counts[a]) / int(counts[b]), counts[a], counts[b]))


instructions("file: default / -q, instr.", "file", "quiet")
instructions("raw -q: this / base, instr.", "quiet", "base")
EOF
rm -f "$work"/out.* "$work/stdout.txt" "$work/quiet.txt"
