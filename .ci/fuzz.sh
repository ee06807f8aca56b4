#!/usr/bin/env bash
# The fuzz targets: builds every target that fuzz/CMakeLists.txt lists, with
# clang++, and runs each for QUORVEL_FUZZ_SECONDS (default 60) on a fresh
# corpus started from its seeds. Prints what each run did; fails when a
# target does not build, or when a run ends in a crash, a broken property,
# a leak, a hang or a memory blow-up. The input that did it is kept in
# build/fuzz/finds/TARGET/.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${QUORVEL_FUZZ_SECONDS:-60}
build=build/fuzz

echo "fuzz: building the targets with clang++"
if ! { cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
         -DQUORVEL_FUZZ=ON -DQUORVEL_TESTS=OFF >/dev/null &&
       cmake --build "$build" --target fuzz_targets -j2; }; then
  echo "fuzz: FAILED: the fuzz targets do not build" >&2
  exit 1
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One line from a run's log: "#RUNS DONE cov: N ft: N corp: N/SIZE ..."
field() { sed -n "s/.* $1: \([^ ]*\).*/\1/p" <<<"$2"; }

failed=0
while IFS=$'\t' read -r exe seeds; do
  name=$(basename "$exe")
  corpus=$work/$name
  finds=$build/finds/$name
  log=$build/finds/$name.log
  rm -rf "$finds"
  mkdir -p "$corpus" "$finds"
  run=("$exe" -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1
       -artifact_prefix="$finds/" "$corpus" "$seeds")
  echo "fuzz: ${run[*]}"
  if "${run[@]}" >"$log" 2>&1 </dev/null; then
    done_line=$(grep -a "DONE  *cov:" "$log" | tail -n 1 || true)
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
    rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
    corp=$(field corp "$done_line")
    echo "fuzz: $name: ${runs} executions in ${seconds} s (${rate}/s)," \
         "cov $(field cov "$done_line"), ft $(field ft "$done_line")," \
         "corpus $(find "$seeds" -maxdepth 1 -type f | wc -l) seeds -> ${corp%%/*} inputs (${corp#*/})," \
         "peak rss ${rss} MB: no finds"
  else
    status=$?
    tail -n 40 "$log" >&2
    echo "fuzz: FAILED: $name exited with $status; log $log, input in $finds/" >&2
    ls -l "$finds" >&2
    failed=1
  fi
done <"$build/fuzz/targets.txt"
exit "$failed"
