#!/usr/bin/env bash
# The case_* functions are called by name; "test && test || fail" is meant.
# shellcheck disable=SC2317,SC2015
#
# Every way a run can end early leaves a mesh file that its readers open,
# holding every triangle written before the stop: text that is not a number,
# a read failure, a write failure, a stop signal, and no triangle at all.
# The file is read back by mesh_decode (the tests' own readers), and its
# triangle count must be the one the message gives.
#
#     stops.sh QUORVEL MESH_DECODE CASE FORMAT
#
# FORMAT: stl, obj, ply, or obj+weld, ply+weld. Every wait is bounded.
set -u

quorvel=$(realpath "$1")
decode=$(realpath "$2")
name=$3
variant=$4
format=${variant%+weld}
options=(-f "$format")
[ "$variant" != "$format" ] && options+=(--weld)
# shellcheck source=tests/harness.sh
. "$(dirname "$0")/../harness.sh"
harness_start quorvel-mesh "$name $variant"

# One record: the corners 1 to 9, then the corners' normals and texture
# coordinates, all 0.5; and the bits of the values a triangle of the format
# holds as single-precision numbers: STL the corners, OBJ and PLY all 24.
record="1 2 3 4 5 6 7 8 9 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5"
corners="3f800000 40000000 40400000 40800000 40a00000 40c00000 40e00000 41000000 41100000"
[ "$format" != stl ] && corners+=$(printf ' 3f000000%.0s' {1..15})
records() { [ "$1" -gt 0 ] && yes "$record" | head -n "$1" | awk '{ printf "%s\r\n", $0 }'; }

out=out.$format
status=-1
run() {
  timeout -k 2 60 "$quorvel" "${options[@]}" "$@" >stdout 2>err
  status=$?
}

expect_status() { [ "$status" -eq "$1" ] || fail "status $status, expected $1; stderr: $(cat err)"; }

expect_error() {
  [ "$(cat err)" = "$1" ] || fail "stderr [$(cat err)], expected [$1]"
}

# The file reads back as exactly $1 triangles, each the record's corners.
expect_mesh() {
  if ! "$decode" "$format" "$out" >decoded 2>decode_err; then
    fail "not a valid $format file: $(cat decode_err)"
    return
  fi
  local triangles
  triangles=$(head -n 1 decoded | cut -d' ' -f1)
  [ "$triangles" = "$1" ] || fail "$triangles triangles in the file, expected $1"
  tail -n +2 decoded | grep -vxF "$corners" | head -n 3 | while read -r l; do fail "triangle [$l]"; done
  [ "$(tail -n +2 decoded | grep -cxF "$corners")" = "$1" ] || fail "not every triangle holds the record's corners"
}


# ---- cases -------------------------------------------------------------------------

case_complete() {
  records 3000 >in.tri
  run in.tri "$out"
  expect_status 0
  expect_error ""
  expect_mesh 3000
}

case_no_triangle() {
  : >in.tri
  run in.tri "$out"
  expect_status 0
  expect_mesh 0
  records 1 | head -c 40 >in.tri  # a partial record only
  run in.tri "$out"
  expect_status 0
  expect_mesh 0
}

# After more than one output buffer of triangles, and in the first record.
case_bad_text() {
  { records 3000; printf '1 2 x\r\n'; } >in.tri
  run in.tri "$out"
  expect_status 3
  expect_error "quorvel: in.tri:3001:5: not a number at 'x' (3000 records written)"
  expect_mesh 3000
  # Failing before any triangle, the run keeps the file that was there;
  # with none there, it leaves a mesh of no triangle.
  printf '1 2 ?\r\n' >in.tri
  run in.tri "$out"
  expect_status 3
  expect_mesh 3000
  rm "$out"
  run in.tri "$out"
  expect_status 3
  expect_mesh 0
}

# Standard input is a socket whose other end was closed with data it had
# not read: the records sent before come in, then the read fails with
# ECONNRESET.
case_read_failure() {
  records 1000 >in.tri
  run_reset_input in.tri "$quorvel" "${options[@]}" - "$out"
  expect_status 4
  expect_error "quorvel: -: read failed: Connection reset by peer (1000 records written)"
  expect_mesh 1000
}

# A file size limit of 100 KiB: the program ignores SIGXFSZ, so a write
# fails with EFBIG after the first output buffers have reached the file.
case_write_failure() {
  records 20000 >in.tri
  (ulimit -f 100 && timeout -k 2 60 "$quorvel" "${options[@]}" in.tri "$out" >stdout 2>err)
  status=$?
  expect_status 4
  local n
  n=$(count_in_message)
  [ "$(cat err)" = "quorvel: $out: write failed: File too large ($n records written)" ] ||
    fail "stderr [$(cat err)]"
  [ -n "$n" ] && [ "$n" -gt 0 ] || fail "no triangle kept"
  [ "$(wc -c <"$out")" -le 102400 ] || fail "file larger than the limit"
  expect_mesh "$n"
}

# A stop signal while the run waits for more input from a FIFO whose writer
# keeps it open, after 3000 records (more than one output buffer).
case_signal() {
  records 3000 >data
  run_stopped "$out" "$quorvel" "${options[@]}" in.fifo "$out"
  expect_status 143
  expect_error "quorvel: interrupted by signal 15 (3000 records written to $out)"
  expect_mesh 3000
}

# ------------------------------------------------------------------------------------

harness_run "$name"
