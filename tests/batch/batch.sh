#!/usr/bin/env bash
# The case_* functions are called by name; "test && test || fail" is meant.
# shellcheck disable=SC2317,SC2015
#
# Many files in one run (-o DIR, -j N): every file converted as its own
# single run converts it, byte for byte, also the ones that fail; the exit
# status of the first failed file; one line per failed file; refusals
# before anything runs; a stop that ends every job; and the README's recipe
# for several machines run with GNU parallel on this one.
#
#     batch.sh QUORVEL MESH_DECODE FIXTURES README CASE
set -u

quorvel=$(realpath "$1")
decode=$(realpath "$2")
fixtures=$(realpath "$3")
readme=$(realpath "$4")
name=$5
# shellcheck source=tests/harness.sh
. "$(dirname "$0")/../harness.sh"
harness_start quorvel-batch "$name"

record="1 2 3 4 5 6 7 8 9 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5"
raw_line="1.000000e+00 2.000000e+00 3.000000e+00 4.000000e+00 5.000000e+00 6.000000e+00 7.000000e+00 8.000000e+00 9.000000e+00"
records() { yes "$record" | head -n "$1"; }
formats=(raw stl obj ply glb gltf)

status=-1
expect_status() { [ "$status" -eq "$1" ] || fail "$2: status $status, expected $1; stderr: $(head -c 300 err)"; }

# 1234567 as 1,234,567.
grouped() { echo "$1" | rev | sed 's/[0-9]\{3\}/&,/g; s/,$//' | rev; }

# The frames of the format cases, in the order given: good, bad text, a
# folder, a missing file, a name without extension, a trailing partial
# record (converted, with a warning).
make_frames() {
  mkdir -p frames/dir.tri
  cp "$fixtures/twelve_crlf.tri" frames/g1.tri
  cp "$fixtures/bad_alpha.tri" frames/bad.tri
  cp "$(dirname "$fixtures")/../examples/torus.tri" frames/torus.tri
  cp "$fixtures/twelve_spread.tri" frames/noext
  cp "$fixtures/twelve_partial.tri" frames/partial.tri
  frames=(frames/g1.tri frames/bad.tri frames/torus.tri frames/dir.tri frames/missing.tri
    frames/noext frames/partial.tri)
}

# Each frame converted by a single run into single/, its status, messages
# and count kept: what the batch must give for it.
single_runs() {
  local format=$1 f out
  rm -rf single && mkdir single
  single_total=0
  single_first=0
  for f in "${frames[@]}"; do
    out=single/$(basename "${f%.*}").$format
    [ "$f" = frames/noext ] && out=single/noext.$format
    "$quorvel" -f "$format" "$f" "$out" >single.out 2>single.err
    local s=$?
    local base
    base=$(basename "$f")
    single_status[$base]=$s
    # The same messages, naming the batch's folder.
    single_message[$base]=$(sed 's/^quorvel: //; s#single/#out/#g' single.err)
    if [ "$s" -eq 0 ]; then
      single_total=$((single_total + $(tr -d '\r' <single.out | sed -n 's/.*Conversion complete : \([0-9]*\) lines.*/\1/p')))
    elif [ "$single_first" -eq 0 ]; then
      single_first=$s
    fi
  done
}

# Every format, one job and four: the folder the batch fills is the one the
# single runs fill, file for file and byte for byte (a failed file's
# partial output too); the status is the first failed file's; one line per
# failed file holding the single run's messages, and a converted file's
# warning as it is; the summary counts the converted files' records.
case_formats() {
  make_frames
  declare -gA single_status single_message
  local format jobs f base
  for format in "${formats[@]}"; do
    single_runs "$format"
    for jobs in 1 4; do
      rm -rf out && mkdir out
      "$quorvel" -f "$format" -j "$jobs" -o out "${frames[@]}" >stdout 2>err
      status=$?
      local why="$format -j $jobs"
      expect_status "$single_first" "$why"
      diff -r single out >/dev/null || fail "$why: outputs differ from single runs: $(diff -rq single out | head -3)"
      local converted=0 failed=0
      for f in "${frames[@]}"; do
        base=$(basename "$f")
        if [ "${single_status[$base]}" -eq 0 ]; then
          converted=$((converted + 1))
          local warning
          while IFS= read -r warning; do
            [ -z "$warning" ] || [ "$(grep -cxF "quorvel: $warning" err)" -eq 1 ] ||
              fail "$why: warning of $base not once as it is: [$warning]"
          done <<<"${single_message[$base]}"
        else
          failed=$((failed + 1))
          local line
          line="quorvel: $f: status ${single_status[$base]}: $(echo "${single_message[$base]}" | paste -sd';' | sed 's/;/; /g')"
          [ "$(grep -cxF "$line" err)" -eq 1 ] || fail "$why: $base: no line '$line' in [$(cat err)]"
        fi
      done
      [ "$(grep -c ': status ' err)" -eq "$failed" ] || fail "$why: $(grep -c ': status ' err) failure lines, expected $failed"
      # The failure lines come in the order given.
      [ "$(grep -o '^quorvel: frames/[a-z.]*: status' err | paste -sd' ')" = \
        "quorvel: frames/bad.tri: status quorvel: frames/dir.tri: status quorvel: frames/missing.tri: status" ] ||
        fail "$why: failure lines out of order: $(cat err)"
      local summary
      summary="$converted files converted, $failed failed, $(grouped "$single_total") records"
      [ "$(tr -d '\r' <stdout | tail -n 1)" = "$summary" ] || fail "$why: summary [$(tail -n 1 stdout)], expected [$summary]"
      grep -q '^Quorvel v1.0' stdout || fail "$why: no banner"
    done
  done
}

# The first failed file in the order given decides the status; all
# converted gives 0.
case_status_rule() {
  cp "$fixtures/twelve_crlf.tri" good.tri
  cp "$fixtures/bad_alpha.tri" bad.tri
  mkdir dir.tri
  local inputs expected
  while read -r expected inputs; do
    rm -rf out && mkdir out
    # shellcheck disable=SC2086  # the inputs are words
    "$quorvel" -q -o out $inputs 2>err
    status=$?
    expect_status "$expected" "$inputs"
  done <<'EOF'
0 good.tri
3 bad.tri missing.tri
2 missing.tri bad.tri good.tri
3 good.tri bad.tri dir.tri
2 dir.tri good.tri
EOF
}

# An input the user may not read fails on its own, with the system's
# reason; the others are converted. Root reads anything, so the run drops
# to nobody.
case_unreadable() {
  local as=()
  if [ "$(id -u)" = 0 ]; then
    command -v setpriv >/dev/null || { echo "no setpriv: skipped"; return; }
    as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  chmod 777 .
  mkdir -m 777 out
  cp "$fixtures/twelve_crlf.tri" good.tri
  cp "$fixtures/twelve_crlf.tri" secret.tri
  chmod 644 good.tri
  chmod 000 secret.tri
  "${as[@]}" "$quorvel" -o out secret.tri good.tri >stdout 2>err
  status=$?
  expect_status 2 "unreadable"
  [ "$(cat err)" = "quorvel: secret.tri: status 2: secret.tri: cannot open: Permission denied" ] ||
    fail "unreadable: stderr [$(cat err)]"
  cmp -s out/good.raw "$fixtures/twelve.raw" || fail "unreadable: good.raw not converted"
  [ ! -e out/secret.raw ] || fail "unreadable: secret.raw made"
  [ "$(tr -d '\r' <stdout | tail -n 1)" = "1 file converted, 1 failed, 12 records" ] ||
    fail "unreadable: summary [$(tail -n 1 stdout)]"
}

# The output names: the input's name without its folder, the last
# extension replaced by the format's or added.
case_names() {
  mkdir -p in/a.dir out
  local input expected format
  while read -r format input expected; do
    mkdir -p "$(dirname "in/$input")"
    cp "$fixtures/twelve_crlf.tri" "in/$input"
    rm -rf out && mkdir out
    "$quorvel" -q -f "$format" -o out/ "in/$input" 2>err
    status=$?
    expect_status 0 "$input"
    [ -f "out/$expected" ] && [ "$(find out -type f | wc -l)" -eq 1 ] ||
      fail "$input: expected out/$expected, made: $(find out -type f)"
  done <<'EOF'
raw frame.tri frame.raw
raw frame.0001.tri frame.0001.raw
raw noext noext.raw
raw .hidden .hidden.raw
raw a.dir/noext noext.raw
raw frame. frame.raw
obj frame.TRI frame.obj
stl a.dir/x.tri x.stl
EOF
}

# Refused before anything runs: nothing created in the folder, and nothing
# on standard output. STATUS ARGUMENTS, and the message wanted.
case_refusals() {
  mkdir -p out a b
  cp "$fixtures/twelve_crlf.tri" a/x.tri
  cp "$fixtures/twelve_crlf.tri" b/x.tri
  cp "$fixtures/twelve_crlf.tri" x.txt
  touch plain
  local expected args message
  while IFS='|' read -r expected args message; do
    # shellcheck disable=SC2086  # the arguments are words
    "$quorvel" $args >stdout 2>err
    status=$?
    expect_status "$expected" "$args"
    [ -z "$(ls -A out)" ] || fail "$args: made $(ls -A out)"
    [ ! -s stdout ] || fail "$args: standard output [$(head -c 100 stdout)]"
    [ "$(wc -l <err)" -eq 1 ] && grep -qF -- "$message" err || fail "$args: message [$(cat err)], expected [$message]"
  done <<'EOF'
1|-o out a/x.tri b/x.tri|quorvel: out/x.raw: the output of more than one input: 'a/x.tri' 'b/x.tri'
1|-o out -f obj a/x.tri x.txt|quorvel: out/x.obj: the output of more than one input: 'a/x.tri' 'x.txt'
1|-o out a/x.tri -|quorvel: -: standard input cannot be an input
1|-o out -j 0 a/x.tri|number of jobs
1|-o out -j two a/x.tri|number of jobs
1|-o out --jobs=|number of jobs
1|a/x.tri -o|option needs a folder name
1|-o out --weld a/x.tri|--weld works with obj, ply, glb and gltf output only
1|-o out --stats a/x.tri|quorvel: --stats reports on one conversion; it does not go with -o
2|-o missing a/x.tri|quorvel: missing: cannot convert into it: No such file or directory
2|-o plain a/x.tri|quorvel: plain: cannot convert into it: Not a directory
EOF
  # The option forms that take a value.
  local form
  for form in "-oout" "--output-dir=out" "--output-dir out" "-o out -j1" "-o out --jobs=3" "-o out --jobs 2"; do
    rm -f out/x.raw
    # shellcheck disable=SC2086  # the forms are words
    "$quorvel" -q $form a/x.tri 2>err
    status=$?
    expect_status 0 "$form"
    cmp -s out/x.raw "$fixtures/twelve.raw" || fail "$form: out/x.raw not the raw file"
  done
}

# Quiet: nothing on standard output, the failure lines and warnings on
# standard error as without it.
case_quiet() {
  make_frames
  mkdir out
  "$quorvel" -q -o out "${frames[@]}" >stdout 2>err
  status=$?
  expect_status 3 "quiet"
  [ ! -s stdout ] || fail "quiet: standard output [$(head -c 100 stdout)]"
  [ "$(grep -c ': status ' err)" -eq 3 ] && [ "$(wc -l <err)" -eq 4 ] ||
    fail "quiet: expected three failure lines and one warning: [$(cat err)]"
  grep -q "^quorvel: frames/partial.tri: ignored 10 values after the last complete record" err ||
    fail "quiet: the warning of partial.tri: [$(cat err)]"
  cmp -s out/g1.raw "$fixtures/twelve.raw" || fail "quiet: g1.raw"
}

# A stop signal ends every job, also the ones waiting for input, and starts
# no other: status 143 even after a failed file; each output as a stopped
# single run leaves it (a valid file of the records its line counts); one
# line names every file not converted. FORMAT: raw and obj.
case_stop() {
  local format
  for format in raw obj; do
    rm -rf out ./*.fifo && mkdir out
    cp "$fixtures/bad_alpha.tri" bad.tri
    cp "$fixtures/twelve_crlf.tri" later.tri
    records 5000 >data
    local f
    for f in f1 f2; do
      mkfifo "$f.fifo"
      sh -c 'exec >"$1"; cat data; exec sleep 60' sh "$f.fifo" &
      helpers+=($!)
    done
    "$quorvel" -f "$format" -j 2 -o out bad.tri f1.fifo f2.fifo later.tri >stdout 2>err &
    pid=$!
    await has_bytes "out/f1.$format" && await has_bytes "out/f2.$format" || fail "$format: jobs not running"
    sleep 0.3
    kill -TERM "$pid"
    if await ended "$pid"; then
      wait "$pid"
      status=$?
      pid=
    else
      fail "$format: no stop within 10 s of the signal"
      continue
    fi
    expect_status 143 "$format stop"
    for f in f1 f2; do
      local line count
      line=$(grep "^quorvel: $f.fifo: status 143: " err)
      count=$(echo "$line" | sed -n 's/.*(\([0-9]*\) records.*/\1/p')
      [ -n "$count" ] && [ "$count" -gt 0 ] || { fail "$format: no stop line for $f: [$(cat err)]"; continue; }
      if [ "$format" = raw ]; then
        [ "$(wc -l <"out/$f.raw")" -eq "$count" ] && [ "$(grep -cxF "$raw_line"$'\r' "out/$f.raw")" -eq "$count" ] ||
          fail "raw: out/$f.raw is not $count lines of the record"
      else
        "$decode" obj "out/$f.obj" >decoded 2>decode_err && [ "$(head -n 1 decoded | cut -d' ' -f1)" = "$count" ] ||
          fail "obj: out/$f.obj is not a valid file of $count triangles: $(cat decode_err)"
      fi
    done
    [ ! -e "out/later.$format" ] || fail "$format: later.tri converted after the stop"
    grep -q "^quorvel: bad.tri: status 3: " err || fail "$format: no line for bad.tri"
    grep -qx "quorvel: stopped by signal 15: 0 files converted, 1 failed, 0 records; not converted: 'f1.fifo' 'f2.fifo' 'later.tri'" err ||
      fail "$format: stop line: [$(cat err)]"
    local left
    for left in out/.*.quorvel-*; do
      [ -e "$left" ] && fail "$format: $left left behind"
    done
    kill "${helpers[@]}" 2>/dev/null
    helpers=()
  done
}

# Many jobs at once each write a new hidden file (a .gltf two of them),
# and two quick stop signals end the run at once, every one of them
# removed: nothing of the run is left in the folder.
case_stop_twice() {
  mkdir out
  records 3000 >data
  local i fifos=()
  for i in 1 2 3 4 5 6; do
    mkfifo "f$i.fifo"
    fifos+=("f$i.fifo")
    sh -c 'exec >"$1"; cat data; exec sleep 60' sh "f$i.fifo" &
    helpers+=($!)
  done
  env --default-signal=INT,TERM "$quorvel" -q -f gltf -j 6 -o out "${fifos[@]}" 2>err &
  pid=$!
  for i in 1 2 3 4 5 6; do
    await has_bytes "out/f$i.gltf" && [ "$(being_written "out/f$i.gltf")" != "out/f$i.gltf" ] ||
      fail "f$i.gltf is not written as a new hidden file: $(ls -A out)"
  done
  kill -INT "$pid"
  kill -TERM "$pid"
  await ended "$pid" || fail "no end within 10 s of two signals"
  wait "$pid"
  status=$?
  pid=
  [ "$status" -ge 129 ] || fail "status $status after two stop signals"
  [ -z "$(ls -A out)" ] || fail "left in the folder: $(ls -A out)"
}

# The README's recipe for several machines, run with GNU parallel on this
# machine alone: every frame converted, byte for byte as a single run.
case_parallel() {
  command -v parallel >/dev/null || { fail "GNU parallel is not installed"; return; }
  # The recipe is the README's code block after "GNU parallel"; ":" is this
  # machine, without ssh.
  local recipe
  recipe=$(awk '/^<!-- recipe: parallel -->/ { on = 1; next } on && /^    / { sub(/^    /, ""); print; next } on && NF { exit }' "$readme")
  [ -n "$recipe" ] || { fail "no recipe in the README"; return; }
  mkdir -p project/frames bin
  ln -s "$quorvel" bin/quorvel
  local i
  for i in $(seq -w 1 20); do
    records $((10#$i * 7)) >"project/frames/frame$i.tri"
  done
  (
    cd project && PATH=$work/bin:$PATH HOME=$work \
      bash -c "$(echo "$recipe" | sed 's#--sshlogin [^ ]*#--sshlogin 2/:#')" >../stdout 2>../err
  )
  status=$?
  expect_status 0 "parallel"
  mkdir single
  for i in $(seq -w 1 20); do
    "$quorvel" -q -f obj "project/frames/frame$i.tri" "single/frame$i.obj" 2>>err
  done
  diff -r single project/meshes >/dev/null || fail "parallel: meshes differ from single runs: $(diff -rq single project/meshes | head -3)"
}

harness_run "$name"
