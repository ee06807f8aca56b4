#!/usr/bin/env bash
# Whole-program benchmarks of the converter against the two reference
# programs, measured side by side, with the ratios of the performance
# targets printed at the end.
#
#     bench/run.sh [records]          (default 1000000)
#
# Environment:
#   QUORVEL_BENCH_BUILD   build folder (default build/bench in the source tree)
#   QUORVEL_BENCH_DIR     work folder on tmpfs (default /dev/shm/quorvel-bench)
#   ROUNDS                rounds of one run of each command (default 3)
#   BIG_GB                size of the streamed large input for the peak
#                         memory check, in GB (default 3; 0 skips it)
#   CASES                 which parts to run (default "rounds memory tmux micro
#                         profile"): rounds: file, /dev/null and core runs;
#                         memory: peak RSS; tmux: the terminal case in a tmux
#                         pane; micro: the core micro-benchmarks against the
#                         reference loops; profile: callgrind instruction
#                         counts of the core build and of those loops
#
# Every command runs in a session of its own with no controlling terminal
# (except the tmux case), so the console display is off and standard output
# is whatever the case says. Each round runs every command once, one after
# the other, so that the machine's load falls on all of them alike.
set -euo pipefail

records=${1:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${QUORVEL_BENCH_BUILD:-$root/build/bench}
work=${QUORVEL_BENCH_DIR:-/dev/shm/quorvel-bench}
rounds=${ROUNDS:-3}
big_gb=${BIG_GB:-3}

say() { printf '== %s\n' "$*" >&2; }

need_tools() {
  if ! command -v hyperfine >/dev/null; then
    say "installing hyperfine"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q hyperfine >/dev/null ||
      { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q hyperfine; }
  fi
  [ -x /usr/bin/time ] || DEBIAN_FRONTEND=noninteractive apt-get install -y -q time
}

build_all() {
  if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVEL_TESTS=OFF -DQUORVEL_BENCH=ON >/dev/null
  fi
  cmake --build "$build" -j2 --target quorvel core_convert plain_stdio floor micro >/dev/null
}

# make_input.py's output, kept on tmpfs while the generator and the
# arguments are unchanged.
make_file() { # records style file
  local stamp
  stamp="$(md5sum <"$here/make_input.py" | cut -c1-12) $1 $2"
  if [ ! -f "$3" ] || [ "$(cat "$3.stamp" 2>/dev/null)" != "$stamp" ]; then
    say "making $3 ($1 records, %$2)"
    python3 "$here/make_input.py" -n "$1" --style "$2" >"$3.tmp"
    mv "$3.tmp" "$3"
    echo "$stamp" >"$3.stamp"
  fi
}

# hyperfine without a controlling terminal or TERM; one run of each command.
fine() { # json name command [name command ...]
  local json=$1; shift
  local args=()
  while [ $# -gt 0 ]; do args+=(-n "$1" "$2"); shift 2; done
  setsid -w env -u TERM timeout 1800 hyperfine --style basic --runs 1 \
    --export-json "$json" "${args[@]}" >&2
}

run_rounds() {
  local q=$build/quorvel p=$build/bench/plain_stdio f=$build/bench/floor c=$build/bench/core_convert
  local in=$work/input.tri o=$work/out
  for r in $(seq 1 "$rounds"); do
    say "round $r of $rounds: standard output to a file on tmpfs"
    fine "$work/file_$r.json" \
      quorvel "$q $in $o.q >$o.q.stdout" \
      plain_stdio "$p $in $o.p >$o.p.stdout" \
      floor "$f $in >$o.f.stdout"
    say "round $r of $rounds: standard output to /dev/null"
    fine "$work/null_$r.json" \
      quorvel "$q $in $o.q >/dev/null" \
      plain_stdio "$p $in $o.p >/dev/null"
    say "round $r of $rounds: the core alone"
    fine "$work/core_$r.json" core "$c $in $o.c"
  done
  cmp -s "$o.q" "$o.c" || { say "quorvel and core_convert wrote different output"; exit 1; }
}

# Peak resident set size in KiB of quorvel converting the given input.
peak_rss() { # label input
  local kib
  kib=$(setsid -w env -u TERM /usr/bin/time -f %M "$build/quorvel" "$2" /dev/null 2>&1 >/dev/null | tail -1)
  printf '%s\t%s\n' "$1" "$kib" >>"$work/rss.tsv"
}

measure_memory() {
  say "peak memory"
  : >"$work/rss.tsv"
  make_file 5000 g "$work/small.tri"
  peak_rss "$(du -b "$work/small.tri" | cut -f1)" "$work/small.tri"
  peak_rss "$(du -b "$work/input.tri" | cut -f1)" "$work/input.tri"
  if [ "$big_gb" != 0 ]; then
    local size copies
    size=$(du -b "$work/input.tri" | cut -f1)
    copies=$(((big_gb * 1000000000 + size - 1) / size))
    say "streaming $copies copies of the input (about $big_gb GB) through quorvel"
    peak_rss "$((copies * size))" <(for _ in $(seq "$copies"); do cat "$work/input.tri"; done)
  fi
}

# quorvel and the floor with a tmux pane as console and standard output.
tmux_case() {
  command -v tmux >/dev/null || { say "no tmux; terminal case skipped"; return; }
  say "terminal case in a tmux pane"
  local sock=quorvel-bench-$$ script=$work/pane.sh
  rm -f "$work/pane.done" "$work"/tmux_*.json
  {
    echo "for r in \$(seq 1 $rounds); do"
    echo "  hyperfine --style none --runs 1 --output=inherit --export-json $work/tmux_\$r.json \\"
    echo "    -n quorvel '$build/quorvel $work/input.tri $work/out.t' -n floor '$build/bench/floor $work/input.tri'"
    echo "done; touch $work/pane.done"
  } >"$script"
  tmux -L "$sock" -f /dev/null new-session -d -x 80 -y 25 "bash $script" ||
    { say "tmux did not start; terminal case skipped"; return; }
  local waited=0
  while [ ! -f "$work/pane.done" ] && [ $waited -lt 1800 ]; do sleep 5; waited=$((waited + 5)); done
  tmux -L "$sock" kill-server 2>/dev/null || true
}

micro_core() {
  say "micro-benchmarks of the core and the reference loop"
  timeout 600 "$build/bench/micro" --benchmark_filter='core_loop|reference_(fast|eform)/g_lf' \
    --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true --benchmark_min_time=0.3 \
    --benchmark_out="$work/micro.json" --benchmark_out_format=json >/dev/null
}

# Instruction counts (stable on a busy machine): the core build by function,
# and the core loop against the fastest reference loop.
profile() {
  command -v valgrind >/dev/null || { say "no valgrind; profile skipped"; return; }
  say "callgrind: core_convert and the micro-benchmark loops"
  local sample=$build/bench/samples/g_lf.tri cg=$work/callgrind
  timeout 900 valgrind --tool=callgrind --callgrind-out-file="$cg.core" \
    "$build/bench/core_convert" "$sample" "$work/out.cg" 2>/dev/null
  callgrind_annotate "$cg.core" 2>/dev/null | sed -n '/file:function/,$p' | sed -n '3,14p' >"$work/profile.txt"
  : >"$work/instructions.tsv"
  local loop pass total
  for loop in core_loop:core_pass reference_fast:fast_pass; do
    pass=${loop#*:} loop=${loop%:*}
    timeout 900 valgrind --tool=callgrind --callgrind-out-file="$cg.$loop" \
      --collect-atstart=no --toggle-collect="*$pass(*" "$build/bench/micro" \
      --benchmark_filter="^$loop/g_lf\$" --benchmark_min_time=0.000001 >/dev/null 2>&1
    total=$(callgrind_annotate "$cg.$loop" 2>/dev/null | awk '/PROGRAM TOTALS/ {gsub(",", "", $1); print $1}')
    printf '%s\t%s\n' "$loop" "$total" >>"$work/instructions.tsv"
  done
  grep -c '' "$sample" >"$work/sample_records.txt"
}

main() {
  need_tools
  mkdir -p "$work"
  for c in ${CASES:-rounds memory tmux micro profile}; do
    case $c in
      rounds) rm -f "$work"/file_*.json "$work"/null_*.json "$work"/core_*.json ;;
      memory) rm -f "$work/rss.tsv" ;;
      profile) rm -f "$work/profile.txt" "$work/instructions.tsv" ;;
      *) rm -f "$work/${c}"*.json ;;
    esac
  done
  say "building in $build"
  build_all
  make_file "$records" g "$work/input.tri"
  uptime >"$work/load.txt"
  for c in ${CASES:-rounds memory tmux micro profile}; do
    case $c in
      rounds) run_rounds ;;
      memory) measure_memory ;;
      tmux) tmux_case ;;
      micro) micro_core ;;
      profile) profile ;;
      *) say "unknown case $c"; exit 2 ;;
    esac
  done
  uptime >>"$work/load.txt"
  rm -f "$work"/out.* "$work"/callgrind.*  # tmpfs is memory
  python3 "$here/report.py" "$work"
}

main
