#!/usr/bin/env bash
# --axes and --scale against the same format without them, in CPU time
# (user + system of the whole program), for every output format:
#
#     bench/transform.sh [QUORVEL] [records]     (default build/release/quorvel, 1000000)
#
# Each round runs, per format, the plain conversion and the same with
# --axes=x,z,y (a mirror: values moved, sign bits flipped, corners
# swapped), with --scale=25.4 (a factor that is no double: the checked
# route of every product) and with both, one after the other, in an order
# turned by one each round. The table gives, per format and variant, the
# median over the rounds of the ratio to the plain run of the same round,
# with its range, and the median plain CPU time. Everything runs with
# --quiet, its input and outputs on tmpfs (/dev/shm/quorvel-bench, or
# $QUORVEL_BENCH_DIR). ROUNDS sets the rounds (default 5).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
quorvel=${1:-$root/build/release/quorvel}
records=${2:-1000000}
rounds=${ROUNDS:-5}
work=${QUORVEL_BENCH_DIR:-/dev/shm/quorvel-bench}
mkdir -p "$work"
input=$work/transform-$records.tri
[ -s "$input" ] || python3 "$here/make_input.py" -n "$records" >"$input"

formats=(raw stl obj ply glb)
variants=(plain axes scale both)
options_of() {
  case $1 in
    plain) ;;
    axes) echo --axes=x,z,y ;;
    scale) echo --scale=25.4 ;;
    both) echo --axes=x,z,y --scale=25.4 ;;
  esac
}

# CPU seconds (user + system) of one run.
cpu() {
  local t
  t=$( { TIMEFORMAT='%U %S'; time "$@" >/dev/null 2>&1; } 2>&1)
  awk '{ printf "%.3f", $1 + $2 }' <<<"$t"
}

results=$work/transform-results
: >"$results"
for ((round = 0; round < rounds; round++)); do
  for format in "${formats[@]}"; do
    for ((k = 0; k < ${#variants[@]}; k++)); do
      variant=${variants[(k + round) % ${#variants[@]}]}
      # shellcheck disable=SC2046
      seconds=$(cpu "$quorvel" -q $(options_of "$variant") "$input" "$work/out.$format")
      echo "$round $format $variant $seconds" >>"$results"
    done
  done
  echo "round $((round + 1)) of $rounds done" >&2
done
rm -f "$work"/out.*

python3 - "$results" <<'EOF'
import statistics
import sys

times = {}
for line in open(sys.argv[1]):
    r, fmt, variant, seconds = line.split()
    times[(int(r), fmt, variant)] = float(seconds)
rounds = sorted({k[0] for k in times})
print("| format | plain CPU s | --axes | --scale | both |")
print("|---|---|---|---|---|")
for fmt in ("raw", "stl", "obj", "ply", "glb"):
    cells = ["%.2f" % statistics.median(times[(r, fmt, "plain")] for r in rounds)]
    for variant in ("axes", "scale", "both"):
        ratios = [times[(r, fmt, variant)] / times[(r, fmt, "plain")] for r in rounds]
        cells.append("%.3f (%.2f-%.2f)" % (statistics.median(ratios), min(ratios), max(ratios)))
    print("| %s | %s |" % (fmt, " | ".join(cells)))
EOF
