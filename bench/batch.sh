#!/usr/bin/env bash
# Many files in one run against single runs: 64 files of 50,000 records
# converted
#   one_by_one  by 64 single runs, one after the other;
#   xargs       by the same 64 single runs, two at a time (xargs -P 2);
#   batch       by one run, quorvel -o DIR -j 2.
# Each round runs the three once, in an order that turns by one each round;
# the table gives the median over the rounds of batch's wall time (and
# CPU time, user + system) over each of the others', with the range, and
# the outputs are checked to be byte-equal.
#
#     bench/batch.sh QUORVEL [rounds]      (default 5 rounds)
#
# Environment: QUORVEL_BENCH_DIR (work folder on tmpfs, default
# /dev/shm/quorvel-batch), FILES (64), RECORDS (50000), FORMAT (raw), JOBS (2).
set -euo pipefail

quorvel=$(realpath "$1")
rounds=${2:-5}
here=$(cd "$(dirname "$0")" && pwd)
work=${QUORVEL_BENCH_DIR:-/dev/shm/quorvel-batch}
files=${FILES:-64}
records=${RECORDS:-50000}
format=${FORMAT:-raw}
jobs=${JOBS:-2}

say() { printf '== %s\n' "$*" >&2; }
[ -x /usr/bin/time ] || DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >/dev/null

mkdir -p "$work/in"
stamp="$(md5sum <"$here/make_input.py" | cut -c1-12) $files $records"
if [ "$(cat "$work/in/.stamp" 2>/dev/null)" != "$stamp" ]; then
  say "writing $files inputs of $records records"
  rm -f "$work/in/"*.tri
  for ((i = 0; i < files; i++)); do
    python3 "$here/make_input.py" -n "$records" --seed "$i" >"$(printf '%s/in/frame%03d.tri' "$work" "$i")"
  done
  echo "$stamp" >"$work/in/.stamp"
fi
inputs=("$work"/in/*.tri)

# The arguments of the single runs: each input and its output in DIR.
pairs() {
  local f
  for f in "${inputs[@]}"; do
    printf '%s\n%s\n' "$f" "$1/$(basename "${f%.tri}").$format"
  done
}

run_one_by_one() { pairs "$work/one_by_one" | xargs -n 2 "$quorvel" -q -f "$format"; }
run_xargs() { pairs "$work/xargs" | xargs -P "$jobs" -n 2 "$quorvel" -q -f "$format"; }
run_batch() { "$quorvel" -q -f "$format" -j "$jobs" -o "$work/batch" "${inputs[@]}"; }
export quorvel format jobs work
names=(one_by_one xargs batch)

# Runs case $1 once, with no terminal; prints "wall cpu".
measure() {
  rm -rf "${work:?}/$1" && mkdir "$work/$1"
  INPUTS="${inputs[*]}" setsid env -u TERM /usr/bin/time -f '%e %U %S' -o "$work/time" \
    bash -c "inputs=(\$INPUTS); $(declare -f pairs "run_$1"); run_$1" </dev/null >/dev/null
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' "$work/time"
}

declare -A wall cpu
for ((r = 0; r < rounds; r++)); do
  for ((k = 0; k < 3; k++)); do
    name=${names[(r + k) % 3]}
    read -r w c < <(measure "$name")
    wall[$name]+="$w "
    cpu[$name]+="$c "
  done
  say "round $((r + 1)): $(for n in "${names[@]}"; do printf '%s %s s  ' "$n" "$(echo "${wall[$n]}" | awk '{ print $NF }')"; done)"
done

for n in one_by_one xargs; do
  diff -r "$work/$n" "$work/batch" >/dev/null || { say "outputs of $n and batch differ"; exit 1; }
done

# Median and range of the ratios within each round.
ratio() {
  paste <(tr ' ' '\n' <<<"$1") <(tr ' ' '\n' <<<"$2") | awk 'NF == 2 && $2 > 0 { print $1 / $2 }' |
    sort -g | awk '{ v[NR] = $1 } END { printf "%.3f (%.3f-%.3f)", v[int((NR + 1) / 2)], v[1], v[NR] }'
}
echo "load average before the table: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors"
printf '%-22s %-8s %-26s %s\n' "measure" "target" "wall: median (range)" "CPU: median (range)"
printf '%-22s %-8s %-26s %s\n' "batch / one_by_one" "<= 0.6" "$(ratio "${wall[batch]}" "${wall[one_by_one]}")" \
  "$(ratio "${cpu[batch]}" "${cpu[one_by_one]}")"
printf '%-22s %-8s %-26s %s\n' "batch / xargs -P $jobs" "<= 1.05" "$(ratio "${wall[batch]}" "${wall[xargs]}")" \
  "$(ratio "${cpu[batch]}" "${cpu[xargs]}")"
for n in "${names[@]}"; do echo "$n wall: ${wall[$n]}"; done
