#!/usr/bin/env bash
# Whole-program benchmarks of the converter against the two reference
# programs, measured side by side, with each ratio printed at the end
# beside the bound it must stay within.
#
#     bench/run.sh [records]          (default 1000000)
#
# Environment:
#   QUORVEL_BENCH_BUILD   build folder (default build/bench in the source tree)
#   QUORVEL_BENCH_DIR     work folder on tmpfs (default /dev/shm/quorvel-bench)
#   ROUNDS                rounds of one run of each command (default 3)
#   BIG_GB                size of the streamed large input for the peak
#                         memory check, in GB (default 3; 0 skips it)
#   ASSIMP_ROUNDS         rounds of the formats case that include the two-step
#                         route through assimp (default 3)
#   WELD_SIZES            records of the inputs of the weld case (default
#                         "250000 1000000 1050000 4000000"; the 1,000,000 is the
#                         main input, the others are made and deleted again)
#   CASES                 which parts to run (default "rounds formats memory
#                         weld tmux micro profile"): rounds: file, /dev/null
#                         and core runs; formats: every output format side by
#                         side, and raw followed by assimp export to STL;
#                         memory: peak RSS of each format without --weld;
#                         weld: peak RSS with --weld at three sizes, and the
#                         distinct vertices; tmux: the terminal case in a tmux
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
  if ! command -v assimp >/dev/null; then
    say "installing assimp-utils"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q assimp-utils >/dev/null ||
      { apt-get update -q && DEBIAN_FRONTEND=noninteractive apt-get install -y -q assimp-utils; }
  fi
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

# Every output format, standard output to /dev/null, the output file on
# tmpfs; the order of the commands turns by one each round, so that no
# format always runs first or last. "raw+assimp" is the two-step route to
# binary STL: the raw file, then assimp's raw import and STL export.
run_formats() {
  local q=$build/quorvel in=$work/input.tri o=$work/fmt
  local names=(raw stl obj ply obj_weld ply_weld obj_xyz ply_xyz raw+assimp)
  local cmds=(
    "$q $in $o.raw >/dev/null"
    "$q $in $o.stl >/dev/null"
    "$q $in $o.obj >/dev/null"
    "$q $in $o.ply >/dev/null"
    "$q --weld $in $o.w.obj >/dev/null"
    "$q --weld $in $o.w.ply >/dev/null"
    "$q --no-normals --no-uv $in $o.p.obj >/dev/null"
    "$q --no-normals --no-uv $in $o.p.ply >/dev/null"
    "$q $in $o.a.raw >/dev/null && assimp export $o.a.raw $o.a.stl -fstlb >/dev/null"
  )
  local n=${#names[@]} r k i args
  for r in $(seq 1 "$rounds"); do
    say "round $r of $rounds: every output format, standard output to /dev/null"
    args=()
    for k in $(seq 0 $((n - 1))); do
      i=$(((k + r - 1) % n))
      # The two-step route takes as long as the rest together: only in the
      # first ASSIMP_ROUNDS rounds.
      [ "${names[$i]}" != raw+assimp ] || [ "$r" -le "${ASSIMP_ROUNDS:-3}" ] || continue
      args+=("${names[$i]}" "${cmds[$i]}")
    done
    uptime >>"$work/formats_load.txt"
    fine "$work/formats_$r.json" "${args[@]}"
  done
  uptime >>"$work/formats_load.txt"
  ls -l "$o".* >"$work/formats_sizes.txt"
  rm -f "$o".*
}

# Peak resident set size in KiB of quorvel writing the given input as
# FORMAT to /dev/null (seekable, so STL and PLY take it too).
peak_rss() { # format label input
  local kib
  kib=$(setsid -w env -u TERM /usr/bin/time -f %M "$build/quorvel" -f "$1" "$3" /dev/null 2>&1 >/dev/null | tail -1)
  printf '%s\t%s\t%s\n' "$1" "$2" "$kib" >>"$work/rss.tsv"
}

measure_memory() {
  say "peak memory"
  : >"$work/rss.tsv"
  make_file 5000 g "$work/small.tri"
  local format size copies
  for format in raw stl obj ply; do
    peak_rss "$format" "$(du -b "$work/small.tri" | cut -f1)" "$work/small.tri"
    peak_rss "$format" "$(du -b "$work/input.tri" | cut -f1)" "$work/input.tri"
  done
  [ "$big_gb" != 0 ] || return 0
  size=$(du -b "$work/input.tri" | cut -f1)
  copies=$(((big_gb * 1000000000 + size - 1) / size))
  for format in raw stl obj ply; do
    say "streaming $copies copies of the input (about $big_gb GB) through quorvel as $format"
    peak_rss "$format" "$((copies * size))" <(for _ in $(seq "$copies"); do cat "$work/input.tri"; done)
  done
}

# Peak RSS with --weld, OBJ and PLY, and the distinct vertices (from the PLY
# header), at each size of WELD_SIZES. The generator's tori share each grid
# point among up to six triangles, so there are about half as many distinct
# vertices as triangles. At 1,050,000 records the 525,049 vertices have just
# doubled the hash table (at 524,288): the most memory a vertex takes.
measure_weld() {
  say "peak memory with --weld"
  : >"$work/weld.tsv"
  local n in format kib vertices
  for n in ${WELD_SIZES:-250000 1000000 1050000 4000000}; do
    in=$work/input.tri
    if [ "$n" != "$records" ]; then
      in=$work/weld_$n.tri
      make_file "$n" g "$in"
    fi
    for format in obj ply; do
      kib=$(setsid -w env -u TERM /usr/bin/time -f %M "$build/quorvel" --weld "$in" "$work/weld.$format" \
        2>&1 >/dev/null | tail -1)
      printf '%s\t%s\t%s\n' "$format" "$n" "$kib" >>"$work/weld.tsv"
    done
    vertices=$(head -c 500 "$work/weld.ply" | sed -n 's/^element vertex //p')
    printf 'vertices\t%s\t%s\n' "$n" "$vertices" >>"$work/weld.tsv"
    for kind in v vt vn; do
      printf '%s\t%s\t%s\n' "$kind" "$n" "$(grep -c "^$kind " "$work/weld.obj")" >>"$work/weld.tsv"
    done
    rm -f "$work/weld.obj" "$work/weld.ply"
    [ "$in" = "$work/input.tri" ] || rm -f "$in" "$in.stamp"
  done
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
  for c in ${CASES:-rounds formats memory weld tmux micro profile}; do
    case $c in
      rounds) rm -f "$work"/file_*.json "$work"/null_*.json "$work"/core_*.json ;;
      formats) rm -f "$work"/formats_* ;;
      memory) rm -f "$work/rss.tsv" ;;
      weld) rm -f "$work/weld.tsv" ;;
      profile) rm -f "$work/profile.txt" "$work/instructions.tsv" ;;
      *) rm -f "$work/${c}"*.json ;;
    esac
  done
  say "building in $build"
  build_all
  make_file "$records" g "$work/input.tri"
  uptime >"$work/load.txt"
  for c in ${CASES:-rounds formats memory weld tmux micro profile}; do
    case $c in
      rounds) run_rounds ;;
      formats) run_formats ;;
      memory) measure_memory ;;
      weld) measure_weld ;;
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
