#!/usr/bin/env bash
# gzip input: quorvel reading a gzip file itself, one core, against the
# two-core route a user has otherwise, `zcat FILE | quorvel - OUT`; and the
# peak memory of gzip input against plain input, at one and at four times
# the size (the file four times over: four members).
#
#     bench/gzip.sh QUORVEL [records]      (default 1000000, about 208 MB
#                                           of text, 25 MB gzipped)
#
# Environment: QUORVEL_BENCH_DIR work folder on tmpfs (default
# /dev/shm/quorvel-bench-gzip), ROUNDS (default 5), FORMAT the output's
# extension (default raw).
#
# Each round runs the three commands once, in turn, in sessions of their own
# with no terminal and standard output to /dev/null; the table gives the
# median of each over the rounds and the median of the ratios within a
# round. Wall time is the measure of the target (the pipe uses two cores);
# CPU time (user + system, of every process of the command) is given too,
# since it suffers less from other work on a shared machine.
set -euo pipefail

quorvel=$(realpath "$1")
records=${2:-1000000}
here=$(cd "$(dirname "$0")" && pwd)
work=${QUORVEL_BENCH_DIR:-/dev/shm/quorvel-bench-gzip}
rounds=${ROUNDS:-5}
format=${FORMAT:-raw}

mkdir -p "$work"
cd "$work"
if [ ! -s "in-$records.tri.gz" ]; then
  echo "== making $records records" >&2
  python3 "$here/make_input.py" -n "$records" >"in-$records.tri"
  gzip -6 -c "in-$records.tri" >"in-$records.tri.gz"
fi
plain=in-$records.tri
packed=in-$records.tri.gz
echo "== $(wc -c <"$plain") bytes of text, $(wc -c <"$packed") gzipped; load: $(cut -d' ' -f1-3 /proc/loadavg)" >&2

# times NAME CMD: appends "wall cpu" of one run of CMD to NAME.times.
times() {
  local name=$1
  shift
  /usr/bin/time -f '%e %U %S' -o time.out setsid sh -c "$*" </dev/null >/dev/null 2>&1
  awk '{ printf "%s %.2f\n", $1, $2 + $3 }' time.out >>"$name.times"
}

rm -f ./*.times
for ((r = 1; r <= rounds; r++)); do
  times gzip "'$quorvel' -q '$packed' 'out.$format'"
  times pipe "zcat '$packed' | '$quorvel' -q - 'out.$format'"
  times plain "'$quorvel' -q '$plain' 'out.$format'"
  echo "== round $r: gzip $(tail -n 1 gzip.times), pipe $(tail -n 1 pipe.times), plain $(tail -n 1 plain.times) (wall cpu)" >&2
done

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
column_of() { cut -d' ' -f"$2" "$1.times" | median; }
ratios() { paste -d' ' "$1.times" "$2.times" | awk -v c="$3" '{ printf "%.3f\n", $(c) / $(c + 2) }' | median; }

# Peak resident memory, in KiB.
peak() { /usr/bin/time -f '%M' -o rss.out "$@" >/dev/null 2>&1 </dev/null; cat rss.out; }
for _ in 1 2 3 4; do cat "$packed"; done >four.tri.gz

echo
echo "gzip input, $records records, $rounds rounds, output .$format, load at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
echo
echo "| measure | median | ratio to the pipe (median) | target |"
echo "|---|---|---|---|"
echo "| quorvel FILE.gz, wall | $(column_of gzip 1) s | $(ratios gzip pipe 1) | <= 1.25 |"
echo "| zcat FILE.gz \\| quorvel -, wall | $(column_of pipe 1) s | 1 | |"
echo "| quorvel FILE (plain), wall | $(column_of plain 1) s | $(ratios plain pipe 1) | |"
echo "| quorvel FILE.gz, CPU | $(column_of gzip 2) s | $(ratios gzip pipe 2) | |"
echo "| zcat FILE.gz \\| quorvel -, CPU | $(column_of pipe 2) s | 1 | |"
echo "| quorvel FILE (plain), CPU | $(column_of plain 2) s | $(ratios plain pipe 2) | |"
echo
echo "| peak RSS | plain | gzip |"
echo "|---|---|---|"
echo "| $records records | $(peak "$quorvel" -q "$plain" "out.$format") KiB | $(peak "$quorvel" -q "$packed" "out.$format") KiB |"
echo "| $((4 * records)) records, four members | | $(peak "$quorvel" -q four.tri.gz "out.$format") KiB |"
rm -f four.tri.gz out.* time.out rss.out
