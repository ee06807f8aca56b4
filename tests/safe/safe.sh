#!/usr/bin/env bash
# The case_* functions are called by name; "test && test || fail" is meant.
# shellcheck disable=SC2317,SC2015
#
# Safe with the user's files: standard output as the output, an existing
# output replaced only by a complete file (or kept when a run fails before
# its first triangle), links and folders where the file is written in
# place, the whole triangles that fit under a size limit, quiet runs,
# strict reading and ignored names. Meshes are read back by mesh_decode
# (the tests' own readers); raw files are compared with fixtures.
#
#     safe.sh QUORVEL MESH_DECODE FIXTURES CASE
set -u

quorvel=$(realpath "$1")
decode=$(realpath "$2")
fixtures=$(realpath "$3")
name=$4
# shellcheck source=tests/harness.sh
. "$(dirname "$0")/../harness.sh"
harness_start quorvel-safe "$name"

# twelve_crlf.tri holds 12 records whose raw file is twelve.raw.
cp "$fixtures/twelve_crlf.tri" in.tri
record="1 2 3 4 5 6 7 8 9 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5 0.5"
corners="3f800000 40000000 40400000 40800000 40a00000 40c00000 40e00000 41000000 41100000"
raw_line="1.000000e+00 2.000000e+00 3.000000e+00 4.000000e+00 5.000000e+00 6.000000e+00 7.000000e+00 8.000000e+00 9.000000e+00"
records() { [ "$1" -gt 0 ] && yes "$record" | head -n "$1" | awk '{ printf "%s\r\n", $0 }'; }

status=-1
expect_status() { [ "$status" -eq "$1" ] || fail "$2: status $status, expected $1; stderr: $(head -c 300 err)"; }

# File $2 reads back as format $1 holding $3 triangles, each the record's
# corners, and for OBJ and PLY its normals and texture coordinates too (raw:
# lines of the record's corners).
expect_records() {
  local format=$1 file=$2 count=$3 why=$4
  if [ "$format" = raw ]; then
    [ "$(wc -l <"$file")" -eq "$count" ] && [ "$(grep -cxF "$raw_line"$'\r' "$file")" -eq "$count" ] ||
      fail "$why: $file is not $count raw lines of the record"
    return
  fi
  if ! "$decode" "$format" "$file" >decoded 2>decode_err; then
    fail "$why: $file is not a valid $format file: $(cat decode_err)"
    return
  fi
  [ "$(head -n 1 decoded | cut -d' ' -f1)" = "$count" ] || fail "$why: $(head -n 1 decoded | cut -d' ' -f1) triangles, expected $count"
  local values=$corners
  [ "$format" = stl ] || values+=$(printf ' 3f000000%.0s' {1..15})
  [ "$(tail -n +2 decoded | grep -cxF "$values")" = "$count" ] || fail "$why: corners differ"
}

# No file of the run's own (.NAME.quorvel-*) in the folder.
expect_no_leftover() {
  local f
  for f in .*.quorvel-*; do
    [ -e "$f" ] && fail "$1: $f left behind"
  done
}

# ---- standard output as the output ---------------------------------------------------

# Each way of naming standard output, for raw, OBJ and STL, into a file
# redirection: the file holds exactly the format's bytes, and the program's
# texts went to standard error.
case_standard_output() {
  records 7 >r.tri
  local format way
  for format in raw obj stl; do
    for way in dash dev_stdout same_file; do
      rm -f got.out
      # shellcheck disable=SC2094  # the same file as output and redirection is the case
      case $way in
        dash) "$quorvel" -f "$format" r.tri - >got.out 2>err ;;
        dev_stdout) "$quorvel" -f "$format" r.tri /dev/stdout >got.out 2>err ;;
        same_file) "$quorvel" -f "$format" r.tri got.out >got.out 2>err ;;
      esac
      status=$?
      expect_status 0 "$format $way"
      expect_records "$format" got.out 7 "$format $way"
      ! grep -aq -e Quorvel -e Processing -e Conversion got.out || fail "$format $way: texts in the output"
      grep -q "Conversion complete : 7 lines" err || fail "$format $way: no summary on standard error"
    done
  done
  # What stands before the output in the file stays; the counts are filled
  # in where the output begins.
  { printf 'ab'; "$quorvel" -q -f stl r.tri -; } >got.out 2>err
  [ "$(head -c 2 got.out)" = ab ] && tail -c +3 got.out >tail.stl && expect_records stl tail.stl 7 "stl after 2 bytes" ||
    fail "stl after 2 bytes: $(head -c 2 got.out)"
  # A file named "-" is reached as "./-".
  "$quorvel" -q r.tri ./- >got.out 2>err
  status=$?
  expect_status 0 "./-"
  [ ! -s got.out ] && expect_records raw ./- 7 "./-"
}

# STL and PLY to standard output that cannot go back (a pipe, a file opened
# for appending) are refused before anything is read or written.
case_standard_output_refused() {
  records 3 >r.tri
  local format size
  size=$(wc -c <r.tri)
  for format in stl ply; do
    exec 3<r.tri
    "$quorvel" -f "$format" - - <&3 2>err | cat >piped
    status=${PIPESTATUS[0]}
    expect_status 2 "$format to a pipe"
    [ ! -s piped ] || fail "$format to a pipe: $(wc -c <piped) bytes written"
    [ "$(wc -l <err)" -eq 1 ] && grep -q "cannot write this format to a pipe" err || fail "$format to a pipe: stderr [$(cat err)]"
    [ "$(wc -c <&3)" -eq "$size" ] || fail "$format to a pipe: input read"
    exec 3<&-
    printf 'kept' >appended
    "$quorvel" -f "$format" r.tri - >>appended 2>err
    status=$?
    expect_status 2 "$format appended"
    [ "$(cat appended)" = kept ] || fail "$format appended: the file changed"
  done
  # Raw and OBJ stream: appended after what is there.
  printf 'kept' >appended
  "$quorvel" -q r.tri - >>appended 2>err
  [ "$(head -c 4 appended)" = kept ] && [ "$(wc -l <appended)" -eq 3 ] || fail "raw appended: $(head -c 40 appended)"
}

# ---- an existing output kept or replaced whole ----------------------------------------

# Runs that fail before their first triangle leave an existing output with
# its bytes and no file of their own; some of them are the slips of the
# issue: the names swapped, and a piped copy of the output as the input.
# An existing output that is a TRIANGLE file (out.tri) is refused before
# anything is read (status 2); a raw file (out.raw) meets each failure.
case_existing_kept() {
  local why setup args want out
  for out in out.tri out.raw; do
    while IFS='|' read -r why want setup args; do
      if [ "$out" = out.tri ]; then
        cp "$fixtures/twelve_crlf.tri" out.tri
        want=2
      else
        cp "$fixtures/twelve.raw" out.raw
      fi
      cp "$out" before
      eval "$setup"
      # shellcheck disable=SC2086
      eval "timeout -k 2 30 \"\$quorvel\" -q ${args//out.tri/$out}" >stdout 2>err
      status=$?
      expect_status "$want" "$why ($out)"
      cmp -s "$out" before || fail "$why ($out): the existing output changed"
      expect_no_leftover "$why ($out)"
      rm -f out.stl
    done <<'EOF'
swapped names, no such input|2|:|out.stl out.tri
swapped names, an STL as the input|3|"$quorvel" -q "$fixtures/twelve_crlf.tri" out.stl|out.stl out.tri
bad text at the start|3|printf '1 2 x\r\n' >bad.tri|bad.tri out.tri
only a partial record, strict|3|printf '1 2 3\r\n' >part.tri|--strict part.tri out.tri
read error at the start|4|:|/proc/self/mem out.tri
bad text at the start, piped|3|:|- out.tri < <(printf 'x')
EOF
  done
  # A stop signal before the first triangle.
  cp out.raw before
  mkfifo in.fifo
  env --default-signal=INT "$quorvel" -q in.fifo out.raw 2>err &
  pid=$!
  exec 3<>in.fifo
  printf '1 2 3' >&3
  sleep 0.3
  kill -INT "$pid"
  wait "$pid"
  status=$?
  pid=
  exec 3>&-
  expect_status 130 "stop before a triangle"
  cmp -s out.raw before || fail "stop before a triangle: the existing output changed"
  expect_no_leftover "stop before a triangle"
}

# The piped copy of the output as the input: the output holds TRIANGLE
# records, so the run is refused before it reads or writes anything.
case_piped_copy() {
  cp in.tri s.tri
  # shellcheck disable=SC2002  # the piped copy is the case
  cat s.tri | "$quorvel" -q - s.tri 2>err
  status=$?
  expect_status 2 "cat s.tri | quorvel - s.tri"
  cmp -s s.tri in.tri || fail "s.tri changed"
  [ "$(cat err)" = "quorvel: s.tri: holds TRIANGLE records, so it is not overwritten; remove it first to replace it" ] ||
    fail "piped copy: stderr [$(cat err)]"
  expect_no_leftover "piped copy"
}

# Triangles written, then a stop: the output, an existing file, is replaced
# by the valid file of those triangles; with no output before, it is made.
case_stop_after_triangles() {
  local format
  for format in raw stl ply; do
    printf 'old' >"out.$format"
    rm -f in.fifo
    mkfifo in.fifo
    env --default-signal=INT "$quorvel" -q -f "$format" in.fifo "out.$format" 2>err &
    pid=$!
    exec 3<>in.fifo
    records 5 >&3
    printf '1 2' >&3
    local i
    for ((i = 0; i < 100; i++)); do
      [ "$(stat -c %s "$(being_written "out.$format")")" -gt 0 ] && [ "$(being_written "out.$format")" != "out.$format" ] && break
      sleep 0.05
    done
    sleep 0.3  # the five records read
    [ "$(cat "out.$format")" = old ] || fail "$format: the old file changed during the run"
    kill -INT "$pid"
    wait "$pid"
    status=$?
    pid=
    exec 3>&-
    expect_status 130 "$format stopped"
    grep -q "(5 records written to out.$format)" err || fail "$format stopped: stderr [$(cat err)]"
    expect_records "$format" "out.$format" 5 "$format stopped"
    expect_no_leftover "$format stopped"
  done
}

# ---- links, folders, permissions ------------------------------------------------------

case_links_and_folders() {
  # A symbolic link stays a link; the file it points to is replaced, and
  # keeps its permission bits, owner and group.
  mkdir sub
  printf 'old' >sub/target.raw
  chmod 640 sub/target.raw
  chown 65534:65534 sub/target.raw 2>/dev/null
  local owner
  owner=$(stat -c %u:%g sub/target.raw)
  ln -s sub/target.raw link.raw
  "$quorvel" -q in.tri link.raw 2>err
  [ -L link.raw ] && [ "$(readlink link.raw)" = sub/target.raw ] || fail "symbolic link: no longer the same link"
  cmp -s sub/target.raw "$fixtures/twelve.raw" || fail "symbolic link: target not replaced"
  [ "$(stat -c %a sub/target.raw)" = 640 ] || fail "symbolic link: bits $(stat -c %a sub/target.raw)"
  [ "$(stat -c %u:%g sub/target.raw)" = "$owner" ] || fail "symbolic link: owner $(stat -c %u:%g sub/target.raw), was $owner"
  # A file with a second hard link is written in place: both names show it.
  printf 'old' >a.raw
  ln a.raw b.raw
  local inode
  inode=$(stat -c %i a.raw)
  "$quorvel" -q in.tri a.raw 2>err
  [ "$(stat -c %i a.raw)" = "$inode" ] && cmp -s b.raw "$fixtures/twelve.raw" || fail "hard link: not written in place"
  # A new file gets the bits the umask leaves.
  (umask 027 && "$quorvel" -q in.tri new.raw 2>err)
  [ "$(stat -c %a new.raw)" = 640 ] || fail "new file: bits $(stat -c %a new.raw), expected 640"
  expect_no_leftover "links"
}

# A folder where no new file can be made, the output in it writable: it is
# written in place. Root may write anywhere, so the run drops to nobody.
case_read_only_folder() {
  local f
  command -v setpriv >/dev/null || { echo "no setpriv: skipped"; return; }
  chmod 755 .
  mkdir ro
  cp in.tri ro/in.tri
  printf 'old' >ro/out.raw
  chmod 666 ro/out.raw
  chmod 555 ro
  local inode
  inode=$(stat -c %i ro/out.raw)
  local as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  [ "$(id -u)" = 0 ] || as=()
  "${as[@]}" "$quorvel" -q ro/in.tri ro/out.raw 2>err
  status=$?
  expect_status 0 "read-only folder"
  [ "$(stat -c %i ro/out.raw)" = "$inode" ] && cmp -s ro/out.raw "$fixtures/twelve.raw" ||
    fail "read-only folder: not written in place"
  # A new output cannot be made there at all.
  "${as[@]}" "$quorvel" -q ro/in.tri ro/new.raw 2>err
  status=$?
  expect_status 2 "read-only folder, new output"
  [ ! -e ro/new.raw ] || fail "read-only folder: new.raw made"
  chmod 755 ro
  # A file that may not be written is not replaced behind its back, even
  # in a folder where new files can be made.
  mkdir rw
  chmod 777 rw
  printf 'old' >rw/locked.raw
  chmod 444 rw/locked.raw
  "${as[@]}" "$quorvel" -q in.tri rw/locked.raw 2>err
  status=$?
  expect_status 2 "read-only file"
  [ "$(cat rw/locked.raw)" = old ] || fail "read-only file: replaced"
  for f in rw/.*.quorvel-*; do
    [ -e "$f" ] && fail "read-only file: $f left"
  done
}

# A failed run in a folder leaves nothing of its own; nor does a run whose
# second stop signal ended it at once.
case_no_leftover() {
  printf 'x' >bad.tri
  "$quorvel" -q bad.tri new.stl 2>err
  [ -e new.stl ] && expect_records stl new.stl 0 "no output before: valid empty mesh"
  (ulimit -f 0 && "$quorvel" -q in.tri full.stl 2>err)
  mkfifo in.fifo
  env --default-signal=INT,TERM "$quorvel" -q in.fifo gone.raw 2>err &
  pid=$!
  exec 3<>in.fifo
  records 3 >&3
  sleep 0.3
  kill -INT "$pid"
  kill -TERM "$pid"
  wait "$pid"
  pid=
  exec 3>&-
  expect_no_leftover "failed runs"
}

# ---- a size limit ---------------------------------------------------------------------

# ulimit -f 5 (5120 bytes): every whole triangle that fits is kept, and
# no more would fit; the counts say as many.
case_size_limit() {
  records 300 >r.tri
  local format size n next
  for format in raw stl obj ply; do
    (ulimit -f 5 && "$quorvel" -q -f "$format" r.tri "out.$format" 2>err)
    status=$?
    expect_status 4 "$format"
    n=$(sed -n 's/.*File too large (\([0-9]*\) records written)$/\1/p' err)
    [ -n "$n" ] || { fail "$format: stderr [$(cat err)]"; continue; }
    expect_records "$format" "out.$format" "$n" "$format limit"
    size=$(stat -c %s "out.$format")
    case $format in
      raw) next=$((${#raw_line} + 2)) ;;
      stl) next=50 ;;
      ply) next=$((3 * 32 + 13)) ;;
      obj) next=$({
        printf 'v 1 2 3\nv 4 5 6\nv 7 8 9\n'
        printf 'vt 0.5 0.5\n%.0s' 1 2 3
        printf 'vn 0.5 0.5 0.5\n%.0s' 1 2 3
        printf 'f %d/%d/%d %d/%d/%d %d/%d/%d\n' $((3 * n + 1)) $((3 * n + 1)) $((3 * n + 1)) \
          $((3 * n + 2)) $((3 * n + 2)) $((3 * n + 2)) $((3 * n + 3)) $((3 * n + 3)) $((3 * n + 3))
      } | wc -c) ;;
    esac
    [ "$size" -le 5120 ] && [ $((size + next)) -gt 5120 ] || fail "$format: $n triangles in $size bytes; one more of $next bytes would fit"
  done
}

# ---- quiet, strict, extra names -------------------------------------------------------

case_quiet() {
  "$quorvel" -q in.tri out.raw >stdout 2>err
  status=$?
  expect_status 0 quiet
  [ ! -s stdout ] && [ ! -s err ] || fail "quiet: stdout [$(cat stdout)] stderr [$(cat err)]"
  cmp -s out.raw "$fixtures/twelve.raw" || fail "quiet: output differs"
  printf '1 2 x' >bad.tri
  "$quorvel" --quiet bad.tri out.raw >stdout 2>err
  status=$?
  expect_status 3 "quiet, bad text"
  [ ! -s stdout ] && grep -q "^quorvel: bad.tri:1:5: not a number at 'x'" err || fail "quiet, bad text: stderr [$(cat err)]"
  "$quorvel" --quiet in.tri >stdout 2>err
  status=$?
  expect_status 1 "quiet, one name"
  [ ! -s stdout ] && grep -q "USAGE:" err || fail "quiet, one name: usage not on stderr"
}

# --strict: numbers that run together and trailing values are errors, with
# their place; the records before are kept. Without it the same inputs are
# read as always.
case_strict() {
  local text want plain
  while IFS='|' read -r text want plain; do
    { records 2; printf '%s\r\n' "$text"; } >s.tri
    rm -f out.raw
    "$quorvel" -q --strict s.tri out.raw 2>err
    status=$?
    expect_status 3 "strict [$text]"
    [ "$(cat err)" = "quorvel: s.tri:3:$want (2 records written)" ] || fail "strict [$text]: stderr [$(cat err)]"
    expect_records raw out.raw 2 "strict [$text]"
    "$quorvel" -q s.tri out.raw 2>err
    status=$?
    expect_status "$plain" "not strict [$text]"
  done <<'EOF'
1 2 1.2.3 4|8: numbers run together in '1.2.3'|0
1-2|2: numbers run together in '1-2'|0
0.823223.5 1|9: numbers run together in '0.823223.5'|0
7 0.823223-0.5|11: numbers run together in '0.823223-0.5'|0
1.5e3+7 8|6: numbers run together in '1.5e3+7'|0
1 2	3|1: 3 values after the last complete record|0
  4 5|3: 2 values after the last complete record|0
EOF
  # A glued number closing a whole record: that record is not written.
  { records 1; printf '%s 1.5.5\r\n' "${record% 0.5}"; } >s.tri
  "$quorvel" -q --strict s.tri out.raw 2>err
  grep -q "numbers run together in '1.5.5' (1 records written)" err || fail "glued last value: stderr [$(cat err)]"
  expect_records raw out.raw 1 "glued last value"
  # Control bytes in the text are escaped.
  { records 1; printf '1.2.3\001\r\n'; } >s.tri
  "$quorvel" -q --strict s.tri out.raw 2>err
  grep -qF "in '1.2.3\\x01'" err || fail "control byte: stderr [$(cat err)]"
}

case_extra_names() {
  printf 'keep' >c.tri
  "$quorvel" -q in.tri out.raw c.tri 'd e' 2>err
  status=$?
  expect_status 0 "extra names"
  [ "$(cat err)" = "quorvel: ignored extra names: 'c.tri' 'd e' (a run converts one input into one output: to convert several files into a folder, use quorvel -o DIR FILE...)" ] ||
    fail "extra names: stderr [$(cat err)]"
  cmp -s out.raw "$fixtures/twelve.raw" && [ "$(cat c.tri)" = keep ] && [ ! -e 'd e' ] || fail "extra names: files changed"
}

harness_run "$name"
