#!/usr/bin/env bash
# --stats against the same run without it: CPU time (user + system) and
# peak memory, on a closed mesh of whole tori from make_input.py.
#
#     bench/stats.sh [QUORVEL] [RECORDS]
#
# QUORVEL defaults to build/release/quorvel, RECORDS to 300000: the input
# holds the whole tori of make_input.py up to the first that reaches that
# many records, so that every torus is closed. Output is raw, to a file on
# tmpfs; standard output to /dev/null, no terminal.
#
# Environment:
#   QUORVEL_BENCH_DIR  work folder (default /dev/shm/quorvel-bench)
#   ROUNDS             rounds of one run of each (default 7)
#   COPIES             the input fed this many times through a pipe for the
#                      memory check (default 8): the same mesh, a larger input
#
# Printed: per round the CPU seconds of each and their ratio; the median
# ratio and its range against the bound of 2.5; the peak RSS of both and
# the bytes above the plain run per distinct position and per edge (the
# report's own counts); the peak RSS with the input fed COPIES times.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
quorvel=${1:-$root/build/release/quorvel}
records=${2:-300000}
work=${QUORVEL_BENCH_DIR:-/dev/shm/quorvel-bench}
rounds=${ROUNDS:-7}
copies=${COPIES:-8}
mkdir -p "$work"

# Records up to the end of the torus that reaches `records`.
whole=$(python3 - "$here" "$records" <<'EOF'
import random
import sys
sys.path.insert(0, sys.argv[1])
import make_input
rng, total = random.Random(1), 0
while total < int(sys.argv[2]):
    shape = make_input.torus(rng)
    total += 2 * shape["nu"] * shape["nv"]
print(total)
EOF
)
input=$work/stats-$whole.tri
[ -s "$input" ] || python3 "$here/make_input.py" -n "$whole" > "$input"

# "user system maxrss" of one run, in a session of its own.
measure() {
  setsid env -u TERM /usr/bin/time -f "%U %S %M" -o "$work/time.txt" "$@" >/dev/null 2>"$work/stderr.txt" </dev/null
  cat "$work/time.txt"
}

"$quorvel" -q --stats "$input" "$work/out.raw" 2>"$work/report.txt"
positions=$(sed -n 's/^distinct positions: //p' "$work/report.txt")
edges=$(sed -n 's/^edges: //p' "$work/report.txt")
echo "input: $whole records, $(du -m "$input" | cut -f1) MB; $positions positions, $edges edges, closed: $(sed -n 's/^closed: //p' "$work/report.txt")"

ratios=()
for ((r = 1; r <= rounds; r++)); do
  read -r pu ps pm < <(measure "$quorvel" -q "$input" "$work/out.raw")
  read -r su ss sm < <(measure "$quorvel" -q --stats "$input" "$work/out.raw")
  ratio=$(python3 -c "print('%.2f' % (($su + $ss) / ($pu + $ps)))")
  ratios+=("$ratio")
  echo "round $r: raw $pu+$ps s, --stats $su+$ss s, ratio $ratio; peak RSS $pm / $sm KiB"
done
python3 - "$pm" "$sm" "$positions" "$edges" "${ratios[@]}" <<'EOF'
import statistics
import sys
plain, stats, positions, edges = (int(v) for v in sys.argv[1:5])
ratios = sorted(float(v) for v in sys.argv[5:])
print("--stats / raw, CPU: median %.2f (%.2f-%.2f), bound 2.5" % (statistics.median(ratios), ratios[0], ratios[-1]))
above = (stats - plain) * 1024
print("peak RSS: raw %.1f MiB, --stats %.1f MiB (bound 64 MiB); %.1f bytes above raw per position, "
      "or per position and its %.2f edges" % (plain / 1024, stats / 1024, above / positions, edges / positions))
print("documented at most: 40 per position + 13 per edge = %.1f bytes per position here"
      % (40 + 13 * edges / positions))
EOF

# The same mesh, a larger input: the input fed `copies` times.
read -r _ _ big < <(measure sh -c "for i in \$(seq $copies); do cat '$input'; done | '$quorvel' -q --stats - '$work/out.raw'")
echo "the input $copies times through a pipe: peak RSS $((big / 1024)) MiB"
rm -f "$work/out.raw" "$work/time.txt" "$work/stderr.txt" "$work/report.txt"
