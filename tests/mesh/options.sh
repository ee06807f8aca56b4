#!/usr/bin/env bash
# The case_* functions are called by name; "test && test || fail" is meant.
# shellcheck disable=SC2317,SC2015
#
# The command line of the mesh outputs: how the format is chosen, where
# options may stand, --help and --version, the errors of the command line,
# standard input as "-", and outputs that cannot go back to fill in counts.
# Mesh files are read back by mesh_decode (the tests' own readers).
#
#     options.sh QUORVEL MESH_DECODE CASE
set -u

quorvel=$(realpath "$1")
decode=$(realpath "$2")
name=$3
# shellcheck source=tests/harness.sh
. "$(dirname "$0")/../harness.sh"
harness_start quorvel-options "$name"

record="1 2 3 4 5 6 7 8 9 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5"
corners="3f800000 40000000 40400000 40800000 40a00000 40c00000 40e00000 41000000 41100000"
raw_line="1.000000e+00 2.000000e+00 3.000000e+00 4.000000e+00 5.000000e+00 6.000000e+00 7.000000e+00 8.000000e+00 9.000000e+00"
records() { yes "$record" | head -n "$1" | awk '{ printf "%s\r\n", $0 }'; }

status=-1
run() {
  timeout -k 2 30 "$quorvel" "$@" </dev/null >stdout 2>err
  status=$?
}

expect_status() { [ "$status" -eq "$1" ] || fail "$2: status $status, expected $1; stderr: $(cat err)"; }

# File $2 reads back as format $1 holding $3 triangles of the record.
expect_mesh() {
  local format=$1 file=$2 count=$3 why=$4
  if ! "$decode" "$format" "$file" >decoded 2>decode_err; then
    fail "$why: $file is not a valid $format file: $(cat decode_err)"
    return
  fi
  [ "$(head -n 1 decoded | cut -d' ' -f1)" = "$count" ] || fail "$why: $(head -n 1 decoded) triangles, vertices"
  local values=$corners
  [ "$format" != stl ] && values+=$(printf ' 3f000000%.0s' {1..15})
  [ "$(tail -n +2 decoded | grep -cxF "$values")" = "$count" ] || fail "$why: corners differ"
}

# Nothing but the test's own files in the folder.
expect_nothing_created() {
  local f
  for f in * .[!.]*; do
    case $f in
      in.tri | kept.stl | stdout | err | decoded | decode_err | '*' | '.[!.]*') ;;
      *) fail "$1: created $f" ;;
    esac
  done
}

# ---- cases ---------------------------------------------------------------------------

case_help_and_version() {
  run --help
  expect_status 0 --help
  head -n 1 stdout | grep -q '^Usage: quorvel ' || fail "--help: $(head -n 1 stdout)"
  grep -q -- '--format=FORMAT' stdout && grep -q -- '--weld' stdout || fail "--help lists no options"
  [ ! -s err ] || fail "--help: stderr $(cat err)"
  run --version
  expect_status 0 --version
  [ "$(cat stdout)" = "quorvel 1.0" ] || fail "--version: [$(cat stdout)]"
  # Also among names, which are then left alone.
  records 2 >in.tri
  run in.tri out.stl --help
  expect_status 0 "names and --help"
  expect_nothing_created "names and --help"
}

# Each way of naming the format gives that format, whatever the output's
# extension; without one the extension decides, in any case; options stand
# anywhere; "--" makes every later argument a name.
case_format_choice() {
  records 3 >in.tri
  cp in.tri ./-in.tri
  local format file args
  while read -r format file args; do
    rm -f ./out* ./-out*
    # shellcheck disable=SC2086
    run $args
    expect_status 0 "$args"
    if [ "$format" = raw ]; then
      [ "$(tr -d '\r' <"$file")" = "$(printf '%s\n%s\n%s' "$raw_line" "$raw_line" "$raw_line")" ] ||
        fail "$args: $file is not the raw triangle file"
    else
      expect_mesh "$format" "$file" 3 "$args"
    fi
  done <<'EOF'
stl out.x -f stl in.tri out.x
obj out.stl --format=obj in.tri out.stl
ply out.raw --format ply in.tri out.raw
ply out -fply in.tri out
stl out.ply in.tri -f stl out.ply
stl out.STL in.tri out.STL
obj out.Obj in.tri out.Obj
ply out.pLy in.tri out.pLy
obj out.obj in.tri out.obj --weld
ply out.PLY --weld in.tri out.PLY
raw out.stl.raw in.tri out.stl.raw
raw out.objx in.tri out.objx
raw out.obj -f raw in.tri out.obj
stl -out.x -f stl -- -in.tri -out.x
EOF
}

# The forms GNU tools take, through the built program: letters bundled, a
# value attached or apart, long names shortened, options after the names;
# the same with POSIXLY_CORRECT set, which must not stop the options at the
# first name. Each row: the format and file written, then the arguments.
case_gnu_forms() {
  records 3 >in.tri
  local env format file args
  for env in "" POSIXLY_CORRECT=1; do
    while read -r format file args; do
      rm -f ./out*
      # shellcheck disable=SC2086
      timeout -k 2 30 env $env "$quorvel" $args </dev/null >stdout 2>err
      status=$?
      expect_status 0 "$env $args"
      [ ! -s stdout ] || fail "$env $args: standard output [$(head -c 80 stdout)]"
      if [ "$format" = raw ]; then
        [ "$(tr -d '\r' <"$file")" = "$(printf '%s\n%s\n%s' "$raw_line" "$raw_line" "$raw_line")" ] ||
          fail "$env $args: $file is not the raw triangle file"
      else
        expect_mesh "$format" "$file" 3 "$env $args"
      fi
      # shellcheck disable=SC2010
      [ "$(ls | grep -c '^out')" -eq 1 ] || fail "$env $args: files $(echo out*)"
    done <<'EOF'
obj out.x -qf obj in.tri out.x
obj out.x -qfobj in.tri out.x
ply out.x -q -fply in.tri out.x
stl out.x -q -f stl in.tri out.x
stl out.x -q --format stl in.tri out.x
stl out.x -q --format=stl in.tri out.x
ply out.x -q --forma=ply in.tri out.x
ply out.x -q --form ply in.tri out.x
obj out.x in.tri out.x -qfobj
obj out.obj in.tri out.obj --qu --we
raw out.raw in.tri -q out.raw --str
EOF
  done
}

# Every name that begins with "-" is reachable: after "--", or as "./NAME"
# anywhere; "-" alone stays standard input or output.
case_dash_names() {
  records 2 >in.tri
  local file args
  while IFS='|' read -r file args; do
    rm -f ./-* ./out*
    cp in.tri ./-in.tri
    # shellcheck disable=SC2086
    run $args
    expect_status 0 "$args"
    expect_mesh obj "./$file" 2 "$args"
  done <<'EOF'
-x|-qfobj -- -in.tri -x
-q|-qfobj -- -in.tri -q
--weld|-qfobj -- -in.tri --weld
--|-qfobj -- -in.tri --
-f|-q -f obj -- -in.tri -f
-|-q -f obj -- -in.tri ./-
-x|-q ./-in.tri -f obj ./-x
--format=raw|-q ./-in.tri ./--format=raw --format obj
EOF
  # "-" after "--" is still standard input, and standard output.
  timeout -k 2 30 "$quorvel" -qfobj -- - -out <in.tri >stdout 2>err
  status=$?
  expect_status 0 "-- - -out"
  expect_mesh obj ./-out 2 "-- - -out"
  timeout -k 2 30 "$quorvel" -qfobj -- in.tri - >piped.obj 2>err
  status=$?
  expect_status 0 "-- in.tri -"
  expect_mesh obj piped.obj 2 "-- in.tri -"
}

# "-" as the input reads standard input, also for the mesh formats.
case_standard_input() {
  records 4 >in.tri
  timeout -k 2 30 "$quorvel" - out.stl <in.tri >stdout 2>err
  status=$?
  expect_status 0 "- out.stl"
  expect_mesh stl out.stl 4 "- out.stl"
  records 4 | timeout -k 2 30 "$quorvel" --weld - out.obj >stdout 2>err
  status=$?
  expect_status 0 "pipe into - out.obj"
  expect_mesh obj out.obj 4 "pipe into - out.obj"
}

# --no-normals and --no-uv leave those values out of OBJ and PLY; STL and
# the raw file never hold them, and come out byte for byte the same.
case_corner_values() {
  local normals uvs format options want
  normals=$(printf ' 3e800000%.0s' {1..9}) # 0.25
  uvs=$(printf ' 3f400000%.0s' {1..6})     # 0.75
  echo "1 2 3 4 5 6 7 8 9 $(printf '0.25 %.0s' {1..9})$(printf '0.75 %.0s' {1..6})" >in.tri
  for format in stl raw; do
    run -f "$format" in.tri plain.out
    run -f "$format" --no-normals --no-uv in.tri without.out
    expect_status 0 "$format --no-normals --no-uv"
    cmp -s plain.out without.out || fail "$format: --no-normals --no-uv changed the file"
  done
  for format in obj ply; do
    for options in "" --no-normals --no-uv "--no-uv --no-normals"; do
      want=$corners
      [[ $options == *--no-normals* ]] || want+=$normals
      [[ $options == *--no-uv* ]] || want+=$uvs
      # shellcheck disable=SC2086
      run -f "$format" $options in.tri "out.$format"
      expect_status 0 "$format $options"
      "$decode" "$format" "out.$format" >decoded 2>decode_err || fail "$format $options: $(cat decode_err)"
      [ "$(tail -n +2 decoded)" = "$want" ] || fail "$format $options: [$(tail -n +2 decoded)]"
    done
  done
}

# Command-line errors: one line on standard error, status 1, nothing on
# standard output, no file created or changed.
case_usage_errors() {
  records 2 >in.tri
  printf 'keep\n' >kept.stl
  local message args
  while IFS='|' read -r message args; do
    # shellcheck disable=SC2086
    run $args
    expect_status 1 "$args"
    [ "$(wc -l <err)" -eq 1 ] && grep -q "^quorvel: $message" err || fail "$args: stderr [$(cat err)]"
    [ ! -s stdout ] || fail "$args: standard output [$(cat stdout)]"
    [ "$(cat kept.stl)" = keep ] || fail "$args: kept.stl changed"
    rm -f kept.stl && printf 'keep\n' >kept.stl
    expect_nothing_created "$args"
  done <<'EOF'
unknown option (try --help): '--bogus'|--bogus in.tri out.obj
unknown option (try --help): '-x'|in.tri out.obj -x
option needs a format name (raw, stl, obj, ply, glb or gltf): '--format'|in.tri out.obj --format
option needs a format name|in.tri out.obj -f
option needs a format name (raw, stl, obj, ply, glb or gltf): '-f'|in.tri out.obj -qf
unknown option (try --help): '-x'|-qx in.tri out.obj
ambiguous option (try --help): '--no'|--no in.tri out.obj
option takes no value: '--weld=yes'|--weld=yes in.tri out.obj
unknown format (raw, stl, obj, ply, glb or gltf): 'xyz'|-f xyz in.tri out.obj
unknown format (raw, stl, obj, ply, glb or gltf): ''|--format= in.tri out.obj
--weld works with obj, ply, glb and gltf output only, not stl|--weld in.tri out.stl
--weld works with obj, ply, glb and gltf output only, not stl|--weld in.tri kept.stl
--weld works with obj, ply, glb and gltf output only, not raw|in.tri out.raw --weld
--weld works with obj, ply, glb and gltf output only, not raw|--weld -f raw in.tri out.obj
EOF
  [ -f kept.stl ] || fail "kept.stl gone"
}

# STL and PLY go back to fill in their counts: to a pipe or FIFO they are
# refused before the input is read. OBJ streams there.
case_pipe_output() {
  records 5 >in.tri
  local size format
  size=$(wc -c <in.tri)
  for format in stl ply; do
    # Standard input shares its place in in.tri with descriptor 3: what the
    # run read is gone from there.
    exec 3<in.tri
    timeout -k 2 30 "$quorvel" -f "$format" - /dev/stdout <&3 2>err | cat >piped
    status=${PIPESTATUS[0]}
    expect_status 2 "$format to a pipe"
    [ "$(cat err)" = "quorvel: /dev/stdout: cannot write this format to a pipe, a terminal or a file opened for appending: it goes back to fill in counts" ] ||
      fail "$format to a pipe: stderr [$(cat err)]"
    [ "$(wc -c <&3)" -eq "$size" ] || fail "$format to a pipe: input read before the refusal"
    [ ! -s piped ] || fail "$format to a pipe: something written: $(head -c 80 piped)"
    exec 3<&-
  done
  mkfifo out.fifo
  cat out.fifo >got.obj &
  helpers+=($!)
  run -f obj in.tri out.fifo
  expect_status 0 "obj to a FIFO"
  wait "${helpers[-1]}"
  expect_mesh obj got.obj 5 "obj to a FIFO"
  cat out.fifo >/dev/null &
  helpers+=($!)
  run -f stl in.tri out.fifo
  expect_status 2 "stl to a FIFO"
}

# --------------------------------------------------------------------------------------

harness_run "$name"
