#!/usr/bin/env bash
# The case_* functions are called by name; "test && test || fail" is meant.
# shellcheck disable=SC2317,SC2015
#
# Safe with the user's files: standard output as the output, an existing
# output replaced only by a complete run (and kept when a run fails before
# its first or any later triangle), every early end of each format, the
# copy over an output written in place, a closed pipe, links and folders,
# the whole triangles that fit under a size limit, quiet runs,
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

# ---- every early end, with and without an existing output ---------------------------

# Output $2 of format $1 as a complete run makes it, of 3 triangles: what
# a failed run must leave as it was (a .gltf together with its buffer).
make_existing() {
  records 3 >three.tri
  "$quorvel" -q -f "$1" three.tri "$2" 2>/dev/null || fail "$1: existing output not made"
}
# The bytes of output $1, and of a .gltf's buffer, as one sum.
output_sum() { cat "$1" "${1%.*}.bin" 2>/dev/null | md5sum; }

# Runs quorvel on the records of "data" to output $2 in format $1, ended
# as $3 says; sets status. The stops read a FIFO whose writer holds it open
# once every record is sent, and come once the output has bytes.
end_run() {
  local format=$1 out=$2 ending=$3
  case $ending in
    bad_text)
      { cat data; printf '1 2 x\r\n'; } >in.tri
      timeout -k 2 60 "$quorvel" -q -f "$format" in.tri "$out" 2>err
      status=$? ;;
    read_error)  # what a socket holds unread
      head -n 1000 data >some.tri
      run_reset_input some.tri "$quorvel" -q -f "$format" - "$out" ;;
    size_limit)
      (ulimit -f 100 && timeout -k 2 60 "$quorvel" -q -f "$format" data "$out" 2>err)
      status=$? ;;
    INT | TERM | twice)
      rm -f in.fifo
      mkfifo in.fifo
      env --default-signal=INT,TERM "$quorvel" -q -f "$format" in.fifo "$out" 2>err &
      pid=$!
      exec 3<>in.fifo
      cat data >&3
      await has_bytes "$out" || fail "$format $ending: nothing written"
      sleep 0.3  # every record read
      if [ "$ending" = twice ]; then
        kill -INT "$pid"
        kill -TERM "$pid"
      else
        kill "-$ending" "$pid"
      fi
      wait "$pid"
      status=$?
      pid=
      exec 3>&- ;;
  esac
}

# What each ending gives: the status, and the message before its closing
# parenthesis, in which N stands for the count.
ending_message() {
  case $1 in
    bad_text) echo "3|quorvel: in.tri:3001:5: not a number at 'x' (N" ;;
    read_error) echo "4|quorvel: -: read failed: Connection reset by peer (N" ;;
    size_limit) echo "4|quorvel: $2: write failed: File too large (N" ;;
    INT) echo "130|quorvel: interrupted by signal 2 (N" ;;
    TERM | twice) echo "143|quorvel: interrupted by signal 15 (N" ;;
  esac
}

# The line of a second stop signal, which ended a run to format $1, output
# $2 ($3: existing or none): the output left as it was, or removed while
# it was written, or (the run's own message out already) the file the
# message counts.
twice_note() {
  local format=$1 out=$2 before=$3 why=$4 note n
  note=$(grep ', then 15 (' err)
  if [ "$before" = existing ]; then
    [[ $note =~ ^"quorvel: interrupted by signal 2, then 15 ("[0-9]+" records converted; $out left as it was)"$ ]] ||
      fail "$why: stderr [$(cat err)]"
  elif [[ $note =~ ^"quorvel: interrupted by signal 2, then 15 ("[0-9]+" records converted; $out removed)"$ ]]; then
    [ ! -e "$out" ] && [ ! -e out.bin ] || fail "$why: $out left"
  elif [[ $note =~ ^"quorvel: interrupted by signal 2, then 15 ("([0-9]+)" records written to $out)"$ ]]; then
    n=${BASH_REMATCH[1]}
    if [ "$format" = raw ]; then
      expect_records raw "$out" "$n" "$why"
    else
      "$decode" "$format" "$out" >decoded 2>decode_err && [ "$(head -n 1 decoded | cut -d' ' -f1)" = "$n" ] ||
        fail "$why: $out does not hold $n triangles"
    fi
  else
    fail "$why: stderr [$(cat err)]"
  fi
}

# A buffer file where a new .gltf would put its own is part of that
# output: a failed run leaves it as it was, a complete one replaces it, or
# removes it when the document names no buffer.
gltf_buffer_alone() {
  local ending
  for ending in bad_text INT; do
    rm -f out.gltf
    printf 'old' >out.bin
    end_run gltf out.gltf "$ending"
    [ "$(cat out.bin)" = old ] && [ ! -e out.gltf ] || fail "gltf $ending, buffer alone: changed"
    grep -q "records converted; out.gltf left as it was)" err || fail "gltf $ending, buffer alone: stderr [$(cat err)]"
  done
  "$quorvel" -q data out.gltf 2>err
  "$decode" gltf out.gltf >decoded 2>decode_err && [ "$(head -n 1 decoded | cut -d' ' -f1)" = 3000 ] ||
    fail "gltf complete, buffer alone: $(cat decode_err)"
  rm out.gltf
  printf 'old' >out.bin
  : >empty.tri
  "$quorvel" -q empty.tri out.gltf 2>err
  [ -e out.gltf ] && [ ! -e out.bin ] || fail "gltf without triangles, buffer alone: out.bin stays"
  expect_no_leftover "gltf buffer alone"
}

# Every early end of a run to format $1, with an existing output and
# without: an existing one (a .gltf and its buffer) keeps its bytes and the
# message says so; a new one is the valid file of the records the message
# counts. Two stop signals in a row: either the first ends the run, as
# above, or the second does, after one line that names both and says what
# became of the output (left as it was, or removed).
early_ends() {
  local format=$1 out=out.$1 ending before want text sum got n fault
  records 3000 >data
  for ending in bad_text read_error size_limit INT TERM twice; do
    for before in existing none; do
      rm -f "$out" out.bin
      [ "$before" = none ] || make_existing "$format" "$out"
      sum=$(output_sum "$out")
      fault=$out
      [ "$format" = gltf ] && fault=out.bin
      IFS='|' read -r want text <<<"$(ending_message "$ending" "$fault")"
      end_run "$format" "$out" "$ending"
      local why="$format $ending, $before output"
      if [ "$ending" = twice ] && [ "$status" -eq 143 ] && grep -q ', then 15 (' err; then
        twice_note "$format" "$out" "$before" "$why"
      elif [ "$ending" = twice ] && [ "$status" -eq 130 ]; then
        text="quorvel: interrupted by signal 2 (N"
      else
        expect_status "$want" "$why"
      fi
      if ! grep -q ', then 15 (' err; then
        got=$(head -n 1 err)  # glTF: the normals replaced follow
        if [ "$before" = existing ]; then
          n=$(sed -n 's/.*(\([0-9]*\) records converted; .*/\1/p' err)
          [ "$got" = "${text/N/$n} records converted; $out left as it was)" ] || fail "$why: stderr [$got]"
        else
          n=$(sed -n 's/.*(\([0-9]*\) records written.*/\1/p' err)
          local to=""
          case $ending in INT | TERM | twice) to=" to $out" ;; esac
          [ "$got" = "${text/N/$n} records written$to)" ] || fail "$why: stderr [$got]"
          [ -n "$n" ] && [ "$n" -gt 0 ] || fail "$why: no record kept"
          [ -n "$n" ] && [ "$format" != glb ] && [ "$format" != gltf ] && expect_records "$format" "$out" "$n" "$why"
          if [ -n "$n" ] && { [ "$format" = glb ] || [ "$format" = gltf ]; }; then
            "$decode" "$format" "$out" >decoded 2>decode_err && [ "$(head -n 1 decoded | cut -d' ' -f1)" = "$n" ] ||
              fail "$why: not $n triangles: $(cat decode_err)"
          fi
        fi
      fi
      [ "$before" = none ] || [ "$(output_sum "$out")" = "$sum" ] || fail "$why: the existing output changed"
      expect_no_leftover "$why"
    done
  done
  [ "$format" = gltf ] && { gltf_buffer_alone; return; }
  # A device written as it goes: a full one fails after the records that
  # fit, 0 here.
  "$quorvel" -q -f "$format" data /dev/full 2>err
  status=$?
  expect_status 4 "$format /dev/full"
  [ "$(cat err)" = "quorvel: /dev/full: write failed: No space left on device (0 records written)" ] ||
    fail "$format /dev/full: stderr [$(cat err)]"
}
for f in raw stl obj ply glb gltf; do eval "case_early_ends_$f() { early_ends $f; }"; done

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

# Where the output cannot be replaced by a rename (a second hard link, a
# folder where no new file can be made), the run writes a file of its own
# (beside it, or in the temporary folder) and copies it over the output
# only once complete: a failed or stopped run leaves every byte as it was,
# a complete one keeps the inode, the links, the bits and the owner. A
# .gltf's hard-linked buffer likewise.
case_copied_in_place() {
  local as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  [ "$(id -u)" = 0 ] || as=()
  command -v setpriv >/dev/null || as=()
  chmod 755 .
  mkdir tmp ro
  chmod 777 tmp
  export TMPDIR=$PWD/tmp  # the work folder
  records 3000 >ro/good.tri
  { records 3000; printf '1 2 x\r\n'; } >ro/bad.tri
  local format out where sum inode before i
  for where in link folder; do
    for format in raw stl obj ply glb gltf; do
      out=ro/out.$format
      chmod 755 ro
      rm -f "$out" ro/out.bin ro/twin.*
      make_existing "$format" "$out"
      if [ "$where" = link ]; then
        ln "$out" "ro/twin.$format"
        [ "$format" = gltf ] && ln ro/out.bin ro/twin.bin
      else
        chmod 666 "$out" ro/out.bin 2>/dev/null
        chown 65534:65534 "$out" 2>/dev/null
        chmod 555 ro
      fi
      before=$(stat -c '%i %h %a %u:%g' "$out" ro/out.bin 2>/dev/null)
      sum=$(output_sum "$out")
      local run=("$quorvel" -q -f "$format")
      [ "$where" = folder ] && run=("${as[@]}" "${run[@]}")
      # Bad text after 3000 triangles.
      "${run[@]}" ro/bad.tri "$out" 2>err
      status=$?
      expect_status 3 "$format $where, bad text"
      grep -q "(3000 records converted; $out left as it was)" err || fail "$format $where, bad text: stderr [$(cat err)]"
      [ "$(output_sum "$out")" = "$sum" ] || fail "$format $where, bad text: the output changed"
      # A stop after some triangles.
      rm -f in.fifo
      mkfifo in.fifo
      env --default-signal=INT "${run[@]}" in.fifo "$out" 2>err &
      pid=$!
      exec 3<>in.fifo
      cat ro/good.tri >&3
      sleep 0.5
      kill -INT "$pid"
      wait "$pid"
      status=$?
      pid=
      exec 3>&-
      expect_status 130 "$format $where, stopped"
      grep -q "records converted; $out left as it was)" err || fail "$format $where, stopped: stderr [$(cat err)]"
      [ "$(output_sum "$out")" = "$sum" ] || fail "$format $where, stopped: the output changed"
      # Complete: the new content, in the same file.
      "${run[@]}" ro/good.tri "$out" 2>err
      status=$?
      expect_status 0 "$format $where, complete"
      [ "$(stat -c '%i %h %a %u:%g' "$out" ro/out.bin 2>/dev/null)" = "$before" ] ||
        fail "$format $where: inode, links, bits or owner changed: $(stat -c '%i %h %a %u:%g' "$out" ro/out.bin 2>/dev/null), was $before"
      if [ "$format" = glb ] || [ "$format" = gltf ]; then
        "$decode" "$format" "$out" >decoded 2>decode_err && [ "$(head -n 1 decoded | cut -d' ' -f1)" = 3000 ] ||
          fail "$format $where: not 3000 triangles: $(cat decode_err)"
      else
        expect_records "$format" "$out" 3000 "$format $where"
      fi
      [ "$where" = folder ] || cmp -s "$out" "ro/twin.$format" || fail "$format $where: the other link differs"
      for i in ro/.*.quorvel-* tmp/*; do
        [ -e "$i" ] && fail "$format $where: $i left behind"
      done
    done
  done
  chmod 755 ro
}

# Standard output as the output, its reader gone: the run ends at once as
# a writer killed by SIGPIPE (status 141), with nothing on standard error
# when quiet, and never a write failure.
case_closed_pipe() {
  records 20000 >r.tri
  local format quiet
  for format in raw obj; do
    for quiet in -q ""; do
      # shellcheck disable=SC2086  # an empty $quiet is no argument
      timeout -k 2 60 "$quorvel" $quiet -f "$format" r.tri - 2>err | head -n 2 >head.out
      status=${PIPESTATUS[0]}
      expect_status 141 "$format ${quiet:-not quiet} | head -n 2"
      [ "$(wc -l <head.out)" -eq 2 ] || fail "$format | head -n 2: $(wc -l <head.out) lines"
      if [ -n "$quiet" ]; then
        [ ! -s err ] || fail "$format -q | head -n 2: stderr [$(cat err)]"
      else
        ! grep -q -e "write failed" -e "Conversion complete" err || fail "$format | head -n 2: stderr [$(cat err)]"
      fi
    done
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
  rm -f out.raw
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
