#!/usr/bin/env bash
# The case_* functions are called by name; "test && test || fail" is meant.
# shellcheck disable=SC2317,SC2015
#
# The glTF outputs through the built binary. Every file is read back by
# mesh_decode (the tests' own reader) and checked by the glTF validator
# (validate.js, npm package gltf-validator): 0 errors and 0 warnings.
#
#     gltf.sh QUORVEL MESH_DECODE CASE [VARIANT]
#
# CASE stop_*: every way a run can end early, for VARIANT glb, gltf,
# glb+weld or gltf+weld: the file holds every triangle written before the
# stop, as many as the message gives. The other cases: the values glTF
# cannot hold, the options, the buffer file beside a .gltf, the refusals.
# The validator is the package GLTF_VALIDATOR names (ctest sets it to the
# one tests/gltf/install_validator.sh installs in the build folder). Without
# node or the package the checks of the reader still run, and the case
# fails, saying how to install them.
set -u

quorvel=$(realpath "$1")
decode=$(realpath "$2")
name=$3
variant=${4:-glb}
here=$(cd "$(dirname "$0")" && pwd)
format=${variant%+weld}
options=(-f "$format")
[ "$variant" != "$format" ] && options+=(--weld)
# shellcheck source=tests/harness.sh
. "$here/../harness.sh"
harness_start quorvel-gltf "$name $variant"

# One record with unit normals, whose corners are 1 2 3, 4 5 6, 7 8 10; and
# the bits of those nine values.
record="1 2 3 4 5 6 7 8 10 0 0 1 0 0 1 0 0 1 0.5 0.25 0.5 0.25 0.5 0.25"
corners="3f800000 40000000 40400000 40800000 40a00000 40c00000 40e00000 41000000 41200000"
records() { [ "$1" -gt 0 ] && yes "$record" | head -n "$1" | awk '{ printf "%s\r\n", $0 }'; }

out=out.$format
status=-1
run() {
  timeout -k 2 60 "$quorvel" "${options[@]}" "$@" >stdout 2>err
  status=$?
}

expect_status() { [ "$status" -eq "$1" ] || fail "status $status, expected $1; stderr: $(cat err)"; }
expect_error() { [ "$(cat err)" = "$1" ] || fail "stderr [$(cat err)], expected [$1]"; }

# The validator over the files named. Unavailable: one failure that says
# how to install it; the reader's checks go on.
no_validator=
validate() {
  local v
  [ -z "$no_validator" ] || return
  if ! command -v node >/dev/null 2>&1; then
    no_validator="node is not installed"
  else
    v=$(node "$here/validate.js" "$@" 2>&1)
    case $? in
      0) return ;;
      2) no_validator=$v ;;
      *) fail "the validator: $(echo "$v" | grep -v ': info ' | head -n 8)"; return ;;
    esac
  fi
  fail "no glTF validator ($no_validator): install node and npm (sudo apt-get install nodejs npm); the test gltf.validator_install then installs the validator into the build folder"
}

# File $2 (default $out) of format $3 (default $format) reads back as
# exactly $1 triangles, each the record's corners, and validates.
expect_mesh() {
  local file=${2:-$out} as=${3:-$format}
  if ! "$decode" "$as" "$file" >decoded 2>decode_err; then
    fail "$file is not a valid $as file: $(cat decode_err)"
    return
  fi
  local triangles
  triangles=$(head -n 1 decoded | cut -d' ' -f1)
  [ "$triangles" = "$1" ] || fail "$file: $triangles triangles, expected $1"
  [ "$(tail -n +2 decoded | grep -cxF "$corners")" = "$1" ] || fail "$file: not every triangle holds the record's corners"
  validate "$file"
}

# No buffer file beside an empty .gltf $1.
expect_no_buffer() { [ ! -e "${1%.*}.bin" ] || fail "${1%.*}.bin left beside an empty $1"; }



# ---- early stops, per variant -------------------------------------------------------

case_stop_complete() {
  records 3000 >in.tri
  run in.tri "$out"
  expect_status 0
  expect_error ""
  expect_mesh 3000
  grep -q 'Conversion complete : 3000 lines' stdout || fail "summary: $(tail -c 80 stdout)"
}

case_stop_no_triangle() {
  : >in.tri
  printf 'old' >out.bin
  run in.tri "$out"
  expect_status 0
  expect_mesh 0
  [ "$format" = gltf ] && expect_no_buffer "$out"
  records 1 | head -c 40 >in.tri  # a partial record only
  run in.tri "$out"
  expect_status 0
  expect_mesh 0
}

case_stop_bad_text() {
  { records 3000; printf '1 2 x\r\n'; } >in.tri
  run in.tri "$out"
  expect_status 3
  expect_error "quorvel: in.tri:3001:5: not a number at 'x' (3000 records written)"
  expect_mesh 3000
  # Bad text before the first triangle leaves the file there as it was, and
  # where there was none, a file without a triangle.
  printf '1 2 ?\r\n' >in.tri
  run in.tri "$out"
  expect_status 3
  expect_mesh 3000
  rm -f out.*
  run in.tri "$out"
  expect_status 3
  expect_mesh 0
}

case_stop_read_failure() {
  records 1000 >in.tri
  run_reset_input in.tri "$quorvel" "${options[@]}" - "$out"
  expect_status 4
  expect_error "quorvel: -: read failed: Connection reset by peer (1000 records written)"
  expect_mesh 1000
}

# A file size limit of 100 KiB: a write fails with EFBIG, in the vertices
# or, welded, in the indices at the end. The file at fault is named: the
# .glb, or the buffer beside a .gltf.
case_stop_write_failure() {
  records 20000 >in.tri
  (ulimit -f 100 && timeout -k 2 60 "$quorvel" "${options[@]}" in.tri "$out" >stdout 2>err)
  status=$?
  expect_status 4
  local n at_fault=$out
  [ "$format" = gltf ] && at_fault=out.bin
  n=$(count_in_message)
  [ "$(cat err)" = "quorvel: $at_fault: write failed: File too large ($n records written)" ] ||
    fail "stderr [$(cat err)]"
  [ -n "$n" ] && [ "$n" -gt 0 ] || fail "no triangle kept"
  [ "$(wc -c <"$at_fault")" -le 102400 ] || fail "file larger than the limit"
  expect_mesh "$n"
}

case_stop_signal() {
  records 3000 >data
  run_stopped "$out" "$quorvel" "${options[@]}" in.fifo "$out"
  expect_status 143
  expect_error "quorvel: interrupted by signal 15 (3000 records written to $out)"
  expect_mesh 3000
}

# ---- values and options ---------------------------------------------------------------

# A table of records: kept, one with an infinite position, one with a NaN
# texture coordinate, normals of zero, too long and NaN, a degenerate
# triangle. The reader checks that every value left is finite and every
# normal of unit length; the counts are the table's.
specials() {
  printf '%s\r\n' \
    '0 0 0 1 0 0 0 1 0  0 0 1 0 0 1 0 0 1  0 0 1 0 0 1' \
    '+INF 0 0 1 0 0 0 1 0  0 0 1 0 0 1 0 0 1  0 0 1 0 0 1' \
    '0 0 0 1 0 0 0 1 0  0 0 1 0 0 1 0 0 1  0 +NAN 1 0 0 1' \
    '0 0 0 0 1 0 0 0 1  0 0 0 2 0 0 0 0 1  0 0 1 0 0 1' \
    '1 1 1 2 2 2 3 3 3  +NAN 0 0 0 0 1 0 0 1  0 0 1 0 0 1'
}

case_specials() {
  specials >in.tri
  local opts expect_triangles message
  while IFS='|' read -r opts expect_triangles message; do
    # shellcheck disable=SC2086
    timeout -k 2 60 "$quorvel" $opts in.tri out.glb >stdout 2>err
    status=$?
    expect_status 0
    [ "$(cat err)" = "$message" ] || fail "$opts: stderr [$(cat err)], expected [$message]"
    grep -q "Conversion complete : $expect_triangles lines" stdout || fail "$opts: summary $(tail -c 60 stdout)"
    "$decode" glb out.glb >decoded 2>decode_err || fail "$opts: $(cat decode_err)"
    [ "$(head -n 1 decoded | cut -d' ' -f1)" = "$expect_triangles" ] || fail "$opts: $(head -n 1 decoded)"
    validate out.glb
  done <<'EOF'
|3|quorvel: out.glb: 2 triangles left out (a coordinate or texture coordinate not finite), 3 normals replaced by the face normal (not of unit length)
--no-uv|4|quorvel: out.glb: 1 triangles left out (a coordinate or texture coordinate not finite), 3 normals replaced by the face normal (not of unit length)
--no-normals|3|quorvel: out.glb: 2 triangles left out (a coordinate or texture coordinate not finite), 0 normals replaced by the face normal (not of unit length)
--no-normals --no-uv --weld|4|quorvel: out.glb: 1 triangles left out (a coordinate or texture coordinate not finite), 0 normals replaced by the face normal (not of unit length)
--weld|3|quorvel: out.glb: 2 triangles left out (a coordinate or texture coordinate not finite), 3 normals replaced by the face normal (not of unit length)
EOF
}

# The bundled example in every combination of the options, both kinds.
case_example() {
  local example=$here/../../examples/torus.tri opts f
  for f in t.glb t.gltf; do
    for opts in "" --weld --no-normals --no-uv "--no-normals --no-uv" "--weld --no-uv"; do
      rm -f t.*
      # shellcheck disable=SC2086
      timeout -k 2 60 "$quorvel" $opts "$example" "$f" >stdout 2>err
      status=$?
      expect_status 0
      [ ! -s err ] || fail "$f $opts: stderr [$(cat err)]"
      "$decode" "${f#t.}" "$f" >decoded 2>decode_err || fail "$f $opts: $(cat decode_err)"
      [ "$(head -n 1 decoded | cut -d' ' -f1)" = 192 ] || fail "$f $opts: $(head -n 1 decoded)"
      validate "$f"
    done
  done
}

# ---- the buffer file beside a .gltf ---------------------------------------------------

# Named after the output, its uri escaped; an existing one replaced whole.
# --axes and --scale: the example turned, mirrored and scaled validates; a
# scale that takes some positions past the largest single leaves their
# triangles out, and the file holds the others.
case_transformed() {
  local example=$here/../../examples/torus.tri opts f left kept
  for f in t.glb t.gltf; do
    for opts in --axes=x,-z,y "--axes=-x,y,z --scale=25.4" "--axes=z,x,-y --scale=0.001 --weld" --scale=2e38; do
      rm -f t.*
      # shellcheck disable=SC2086
      timeout -k 2 60 "$quorvel" $opts "$example" "$f" >stdout 2>err
      status=$?
      expect_status 0
      "$decode" "${f#t.}" "$f" >decoded 2>decode_err || fail "$f $opts: $(cat decode_err)"
      kept=$(head -n 1 decoded | cut -d' ' -f1)
      left=$(sed -n 's/.*: \([0-9]*\) triangles left out.*/\1/p' err)
      case $opts in
        --scale=2e38) [ "${left:-0}" -gt 0 ] && [ "$kept" -gt 0 ] && [ $((left + kept)) = 192 ] ||
          fail "$f $opts: $kept triangles kept, ${left:-0} left out; stderr [$(cat err)]" ;;
        *) [ ! -s err ] && [ "$kept" = 192 ] || fail "$f $opts: $kept triangles; stderr [$(cat err)]" ;;
      esac
      validate "$f"
    done
  done
}

case_buffer_names() {
  options=(-f gltf)
  records 2 >in.tri
  head -c 100000 /dev/zero >'my scene.bin'
  run in.tri 'my scene.gltf'
  expect_status 0
  grep -qF '"uri":"my%20scene.bin"' 'my scene.gltf' || fail "uri: $(cat 'my scene.gltf')"
  [ "$(wc -c <'my scene.bin')" -eq $((2 * 3 * 32)) ] || fail "the old buffer was not replaced whole"
  expect_mesh 2 'my scene.gltf' gltf
  mkdir sub
  run in.tri sub/noext
  expect_status 0
  [ -f sub/noext.bin ] || fail "no sub/noext.bin"
  expect_mesh 2 sub/noext gltf
}

# The mesh and node are named after the input: its name without folder and
# extensions, escaped for JSON, bytes that are not UTF-8 as U+FFFD, and
# "quorvel" from standard input; every file validates.
case_names() {
  local input expected f
  mkdir in.d
  while IFS='|' read -r input expected; do
    input=$(printf '%b' "$input")
    expected=$(printf '%b' "$expected")
    records 2 >"in.d/$input"
    for f in glb gltf; do
      rm -f out.*
      options=(-f "$f")
      run "in.d/$input" "out.$f"
      expect_status 0
      expect_mesh 2 "out.$f" "$f"
      grep -qF "\"nodes\":[{\"name\":\"$expected\",\"mesh\":0}],\"meshes\":[{\"name\":\"$expected\"," "out.$f" ||
        fail "$input to $f: names not $expected: $(grep -ao '"nodes":[^]]*]' "out.$f")"
    done
  done <<'EOF'
scene.tri.gz|scene
frame.0001.tri|frame.0001
say "hi".tri|say \\"hi\\"
back\\slash.tri|back\\\\slash
tab\there.tri|tab\\there
caf\xc3\xa9.tri|caf\xc3\xa9
bad\xff.tri|bad\xef\xbf\xbd
EOF
  records 2 | timeout -k 2 60 "$quorvel" -f glb - out.glb >stdout 2>err
  status=$?
  expect_status 0
  expect_mesh 2 out.glb glb
  grep -qF '"name":"quorvel"' out.glb || fail "standard input: not named quorvel"
}

# A buffer that would be the input: status 2 before anything is created. A
# buffer that would be the output, or standard output as the output:
# status 1.
case_refusals() {
  records 2 >in.bin
  cp in.bin kept
  options=(-f gltf)
  run in.bin in.gltf
  expect_status 2
  expect_error "quorvel: in.bin: is the input file in.bin; nothing written"
  [ ! -e in.gltf ] || fail "in.gltf created"
  cmp -s in.bin kept || fail "the input changed"
  ln -s in.bin link.bin
  run in.bin link.gltf
  expect_status 2
  [ ! -e link.gltf ] || fail "link.gltf created"
  run in.bin x.bin
  expect_status 1
  expect_error "quorvel: x.bin: is the name of its own gltf buffer file; use a name not ending in .bin"
  [ ! -e x.bin ] || fail "x.bin created"
  run in.bin X.BIN
  expect_status 1
  run in.bin -
  expect_status 1
  expect_error "quorvel: -: gltf output needs a file name, for its buffer file beside it"
  [ ! -e ./- ] && [ ! -e ./-.bin ] || fail "a file named - created"
}

# Both kinds go back to their document: to a pipe or FIFO they are refused
# before the input is read.
case_pipe_output() {
  records 5 >in.tri
  local size f
  size=$(wc -c <in.tri)
  for f in glb gltf; do
    exec 3<in.tri
    timeout -k 2 30 "$quorvel" -f "$f" - /dev/stdout <&3 2>err | cat >piped
    status=${PIPESTATUS[0]}
    expect_status 2
    [ "$(cat err)" = "quorvel: /dev/stdout: cannot write this format to a pipe, a terminal or a file opened for appending: it goes back to fill in counts" ] ||
      fail "$f to a pipe: stderr [$(cat err)]"
    [ ! -s piped ] || fail "$f to a pipe: something written: $(head -c 80 piped)"
    [ "$(wc -c <&3)" -eq "$size" ] || fail "$f to a pipe: input read before the refusal"
    exec 3<&-
  done
}

# ------------------------------------------------------------------------------------

if ! declare -F "case_$name" >/dev/null; then
  echo "no case $name" >&2
  exit 2
fi
"case_$name"
if [ "$failures" -gt 0 ]; then exit 1; fi
echo "ok [$label]"
