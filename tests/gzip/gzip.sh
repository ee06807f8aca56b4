#!/usr/bin/env bash
# The case_* functions are called by name; "test && test || fail" is meant.
# shellcheck disable=SC2317,SC2015
#
# gzip-compressed input through the built binary, compressed by the gzip
# tool: the same bytes as from the plain file in every format, several
# members, standard input, damaged and cut streams, the text messages, a
# read failure and a stop while waiting for compressed input.
#
#     gzip.sh QUORVEL CASE
set -u

quorvel=$(realpath "$1")
name=$2
here=$(cd "$(dirname "$0")" && pwd)
example=$(realpath "$here/../../examples/torus.tri")
fixtures=$(realpath "$here/../fixtures")
# shellcheck source=tests/harness.sh
. "$here/../harness.sh"
harness_start quorvel-gzip "$name"

status=-1
run() {
  timeout -k 2 60 "$quorvel" "$@" >stdout 2>err
  status=$?
}

expect_status() { [ "$status" -eq "$1" ] || fail "status $status, expected $1; stderr: $(cat err)"; }
expect_error() { [ "$(cat err)" = "$1" ] || fail "stderr [$(cat err)], expected [$1]"; }

formats="raw stl obj ply glb gltf"

# Output $2 of format $1 is byte for byte $3 (a .gltf with its buffer).
# Outputs to compare have the same name in two folders, since a .gltf
# names its buffer.
same_output() {
  cmp -s "$2" "$3" || fail "$1: $2 differs from $3"
  if [ "$1" = gltf ]; then
    cmp -s "${2%.*}.bin" "${3%.*}.bin" || fail "gltf: the buffers of $2 and $3 differ"
  fi
}

# ---- the same bytes --------------------------------------------------------------------

# The example gzipped gives every format exactly as the plain file does;
# the mesh name of glTF is "torus" from both.
case_example() {
  local f
  gzip -c "$example" >torus.tri.gz
  cp torus.tri.gz torus.data  # the name does not matter
  mkdir plain packed
  for f in $formats; do
    run -q -f "$f" "$example" "plain/out.$f"
    expect_status 0
    for input in torus.tri.gz torus.data; do
      run -q -f "$f" "$input" "packed/out.$f"
      expect_status 0
      expect_error ""
      same_output "$f" "packed/out.$f" "plain/out.$f"
    done
  done
}

# Standard input, compressed, against standard input plain; with the screen
# texts of a normal run.
case_standard_input() {
  local f
  for f in $formats; do
    [ "$f" = gltf ] && continue  # needs a named output
    timeout 60 "$quorvel" -f "$f" - "plain.$f" <"$example" >plain.stdout 2>err || fail "$f: plain run"
    gzip -c "$example" | timeout 60 "$quorvel" -f "$f" - "packed.$f" >packed.stdout 2>err
    status=$?
    expect_status 0
    expect_error ""
    same_output "$f" "packed.$f" "plain.$f"
    cmp -s packed.stdout plain.stdout || fail "$f: the screen texts differ"
  done
}

# Several members, cut anywhere in the text (within numbers and lines),
# an empty one, one stored and one at best compression, zero bytes after
# the last: read as one text, as zcat reads them.
case_members() {
  local f size
  size=$(wc -c <"$example")
  {
    head -c 1000 "$example" | gzip -1
    : | gzip
    head -c 12345 "$example" | tail -c 11345 | gzip -9
    tail -c $((size - 12345)) "$example" | gzip
    head -c 512 /dev/zero
  } >torus.tri.gz
  zcat torus.tri.gz | cmp -s - "$example" || fail "the members are not the example"
  for f in raw obj glb; do
    run -q -f "$f" "$example" "plain.$f"
    run -q -f "$f" torus.tri.gz "packed.$f"
    expect_status 0
    expect_error ""
    same_output "$f" "packed.$f" "plain.$f"
  done
}

# ---- damage ------------------------------------------------------------------------

# Damaged and cut streams: status 4, one message naming the file and what
# is damaged; the records before it are in the output, a valid file.
case_damaged() {
  local size why records
  gzip -n -c "$example" >good.gz
  size=$(wc -c <good.gz)
  head -c 1500 good.gz >cut_mid.gz
  head -c $((size - 1)) good.gz >cut_last.gz
  head -c 2 good.gz >magic_only.gz
  python3 - <<'EOF'
data = bytearray(open("good.gz", "rb").read())
crc = bytearray(data)
crc[-8] ^= 0x01
open("crc.gz", "wb").write(crc)
block = bytearray(data)
block[10] |= 0x06  # the first block's type 3, which does not exist
open("block.gz", "wb").write(block)
open("garbage.gz", "wb").write(data + b"1 2 3\n")
EOF
  # "some": the records in the text before the cut, at least one, not all.
  while read -r file records why; do
    rm -f out.obj
    run -q -f obj "$file" out.obj
    expect_status 4
    local n
    n=$(count_in_message)
    if [ "$records" = some ]; then
      [ -n "$n" ] && [ "$n" -gt 0 ] && [ "$n" -lt 192 ] || fail "$file: $n records written"
      records=$n
    fi
    expect_error "quorvel: $file: read failed: compressed data is damaged: $why ($records records written)"
    [ "$(grep -c '^f ' out.obj)" = "$records" ] || fail "$file: $(grep -c '^f ' out.obj) faces in out.obj, expected $records"
    # The same through standard input.
    rm -f out.stl
    timeout 60 "$quorvel" -q -f stl - out.stl <"$file" 2>err
    status=$?
    expect_status 4
    expect_error "quorvel: -: read failed: compressed data is damaged: $why ($records records written)"
  done <<EOF
cut_mid.gz some unexpected end of file
cut_last.gz 192 unexpected end of file
magic_only.gz 0 unexpected end of file
crc.gz 192 incorrect data check
block.gz 0 invalid block type
garbage.gz 192 trailing garbage
EOF
}

# Text that is no number gives the message of the plain file: line and
# column of the decompressed text.
case_bad_text() {
  local f expected
  for f in bad_alpha bad_first bad_nul bad_high; do
    cp "$fixtures/$f.tri" plain.tri
    gzip -c "$fixtures/$f.tri" >packed.tri
    rm -f plain.raw packed.raw
    run -q plain.tri plain.raw
    local plain_status=$status
    expected=$(sed 's/plain\.\(tri\|raw\)/packed.\1/g' err)
    run -q packed.tri packed.raw
    expect_status "$plain_status"
    expect_error "$expected"
    same_output raw packed.raw plain.raw
  done
}

# A read failure of the compressed input is a read failure as ever.
case_read_failure() {
  gzip -c "$example" >packed.gz
  run_reset_input packed.gz "$quorvel" -q - out.obj
  expect_status 4
  grep -qF 'quorvel: -: read failed: Connection reset by peer' err || fail "message: $(cat err)"
}

# Records numbered from 1: a text that compresses as a real file does.
numbered_records() {
  awk -v n="$1" 'BEGIN { for (i = 1; i <= n; i++)
    printf "%d 2 3 4 5 6 7 8 9 0 0 1 0 0 1 0 0 1 0.%d 0 0 0 0 0\r\n", i, i }'
}

# A stop signal while the run waits for more compressed input ends it as
# for plain input. All the text the compressed bytes that came hold is
# read before the wait: every record of a whole member, and of the first
# part of one, records as far as it goes.
case_stopped_waiting() {
  numbered_records 3100 | gzip >data
  run_stopped out.obj "$quorvel" -f obj in.fifo out.obj
  expect_status 143
  expect_error "quorvel: interrupted by signal 15 (3100 records written to out.obj)"
  [ "$(grep -c '^f ' out.obj)" = 3100 ] || fail "not all 3100 faces in out.obj"

  rm -f in.fifo out.obj
  numbered_records 8000 | gzip >whole.gz
  head -c $(($(wc -c <whole.gz) * 3 / 4)) whole.gz >data
  run_stopped out.obj "$quorvel" -f obj in.fifo out.obj
  expect_status 143
  local n
  n=$(count_in_message)
  [ -n "$n" ] && [ "$n" -ge 5000 ] && [ "$n" -lt 8000 ] || fail "$n records written from three quarters of 8000"
  [ "$(grep -c '^f ' out.obj)" = "$n" ] || fail "out.obj does not hold the $n records"
}

harness_run "$name"
