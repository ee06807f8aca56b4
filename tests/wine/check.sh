#!/usr/bin/env bash
# End-to-end checks of the Windows build under Wine, against the Linux build:
#
#     tests/wine/check.sh QUORVEL_EXE LINUX_QUORVEL
#
# Every input in tests/fixtures, the bundled example (also to each mesh
# format), tests/modeller/attributes.tri (odd normals and texture
# coordinates, to OBJ and PLY) and the cases of the command line are
# converted by both programs in the same folder with the same relative
# names; exit status, standard output, standard error and the output file
# must be byte-identical. Fixtures NAME.tri with a NAME.raw
# beside them must also give exactly that file. A few cases that only
# Windows has (wide file names, a Windows path) are checked on their own.
#
# WINE names the Wine loader (default: Debian's /usr/lib/wine/wine64);
# WINEPREFIX defaults to a folder beside QUORVEL_EXE, made on first use.
set -uo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 QUORVEL_EXE LINUX_QUORVEL" >&2
  exit 2
fi
exe=$(realpath "$1")
linux=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$(realpath "$here/../fixtures")
example=$(realpath "$here/../../examples/torus.tri")
attributes=$(realpath "$here/../modeller/attributes.tri")

wine=${WINE:-}
if [ -z "$wine" ]; then
  for w in /usr/lib/wine/wine64 "$(command -v wine64)" "$(command -v wine)"; do
    if [ -n "$w" ] && [ -x "$w" ]; then wine=$w; break; fi
  done
fi
if [ -z "$wine" ]; then
  echo "no Wine loader found (install wine64, or set WINE)" >&2
  exit 2
fi
wineserver=$(dirname "$wine")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || true)

export WINEPREFIX=${WINEPREFIX:-$(dirname "$exe")/wineprefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree=;mshtml="  # no .NET or browser set-up in a new prefix
unset DISPLAY WAYLAND_DISPLAY TERM
export LC_ALL=C.UTF-8  # Wine decodes the command line by the locale

work=$(mktemp -d)
trap '[ -n "$wineserver" ] && "$wineserver" -k 2>/dev/null; rm -rf "$work"' EXIT

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok      $1"; }
fail() { failed=$((failed + 1)); echo "FAILED  $1: $2"; }

# run SIDE DIR ARGS...: runs one program in DIR, standard input from
# /dev/null, keeping status, standard output and standard error in DIR/.SIDE.*
run() {
  local side=$1 dir=$2
  shift 2
  local prog=("$linux")
  [ "$side" = win ] && prog=("$wine" "$exe")
  (cd "$dir" && "${prog[@]}" "$@" <"/dev/null" >".$side.out" 2>".$side.err")
  echo $? >"$dir/.$side.status"
}

# same_in NAME DIR_LINUX DIR_WIN FILES...: both runs agree on status, both
# streams and each named file (or both lack it).
same_in() {
  local name=$1 a=$2 b=$3
  shift 3
  local f
  for f in status out err; do
    if ! cmp -s "$a/.linux.$f" "$b/.win.$f"; then
      fail "$name" "$f differs; Linux: $(od -c "$a/.linux.$f" | head -4) Windows: $(od -c "$b/.win.$f" | head -4)"
      return 1
    fi
  done
  for f in "$@"; do
    if [ -e "$a/$f" ] || [ -e "$b/$f" ]; then
      if ! cmp -s "$a/$f" "$b/$f"; then
        fail "$name" "file $f differs"
        return 1
      fi
    fi
  done
}

# case_both NAME STATUS SETUP ARGS...: runs both programs in fresh folders
# after SETUP (a shell command run in each), with ARGS. The Windows build
# must end with STATUS ("linux": whatever the Linux build gives) and agree
# with the Linux build on everything.
case_both() {
  local name=$1 status=$2 setup=$3
  shift 3
  local a="$work/$name.linux" b="$work/$name.win"
  mkdir -p "$a" "$b"
  (cd "$a" && eval "$setup") && (cd "$b" && eval "$setup")
  run linux "$a" "$@"
  run win "$b" "$@"
  [ "$status" = linux ] && status=$(cat "$a/.linux.status")
  if [ "$(cat "$b/.win.status")" != "$status" ]; then
    fail "$name" "status $(cat "$b/.win.status"), expected $status; stderr: $(cat "$b/.win.err")"
    return
  fi
  same_in "$name" "$a" "$b" out.raw in.tri out.stl out.obj out.ply OUT.STL out.glb out.gltf out.bin twin.raw &&
    pass "$name"
}

start=$SECONDS
[ -n "$wineserver" ] && "$wineserver" -p 2>/dev/null  # one server for all runs
run win "$work" >/dev/null
echo "Wine ready after $((SECONDS - start)) s ($wine, prefix $WINEPREFIX)"

# Every fixture input, converted under its own name. The status is the
# Linux build's; the agreement check makes it the Windows build's too.
for tri in "$fixtures"/*.tri; do
  name=$(basename "$tri" .tri)
  case_both "fixture_$name" linux "cp '$tri' ." "$name.tri" out.raw
  if [ -f "$fixtures/$name.raw" ] && ! cmp -s "$work/fixture_$name.win/out.raw" "$fixtures/$name.raw"; then
    fail "fixture_$name" "out.raw is not $name.raw"
  fi
done

case_both example 0 "cp '$example' ." torus.tri out.raw
case_both usage_no_names 1 ":"
case_both usage_one_name 1 ":" out.raw
case_both missing_input 2 ":" none.tri out.raw
case_both missing_input_keeps_output 2 "printf 'old\r\n' > out.raw" none.tri out.raw
case_both output_is_input 2 "cp '$fixtures/twelve_crlf.tri' in.tri" in.tri in.tri
case_both output_is_input_by_other_name 2 "cp '$fixtures/twelve_crlf.tri' in.tri" in.tri ./in.tri
case_both longer_output_is_emptied 0 "head -c 50000 /dev/zero | tr '\\0' x > out.raw" \
  "$fixtures/twelve_crlf.tri" out.raw
# Several input blocks and output buffers.
many="for i in \$(seq 2000); do printf '1 -2.5 3e7 4 5 6 7 8 9 .5 .5 .5 .5 .5 .5 .5 .5 .5 .5 .5 .5 .5 .5 .5\\r\\n'; done > big.tri"
case_both thousands_of_records 0 "$many" big.tri out.raw

# The mesh outputs: binary STL above all, and OBJ and PLY, welded too, from
# the example, from thousands of records, and after text that is not a
# number; and the command line's own texts and errors.
case_both example_stl 0 "cp '$example' ." torus.tri out.stl
case_both example_obj 0 "cp '$example' ." torus.tri out.obj
case_both example_ply 0 "cp '$example' ." torus.tri out.ply
case_both example_welded 0 "cp '$example' ." --weld torus.tri out.ply
case_both example_welded_obj 0 "cp '$example' ." --weld torus.tri out.obj
case_both example_obj_no_normals 0 "cp '$example' ." --no-normals torus.tri out.obj
case_both example_obj_no_uv 0 "cp '$example' ." --no-uv torus.tri out.obj
case_both example_welded_no_normals 0 "cp '$example' ." --weld --no-normals torus.tri out.ply
case_both example_welded_no_uv 0 "cp '$example' ." --weld --no-uv torus.tri out.ply
# Each corner's normal and texture coordinate with -0, subnormal, infinite
# and NaN parts, and equal positions with other values: every number's text
# and every weld as on Linux.
case_both attributes_obj 0 "cp '$attributes' ." attributes.tri out.obj
case_both attributes_ply 0 "cp '$attributes' ." attributes.tri out.ply
case_both attributes_welded_obj 0 "cp '$attributes' ." --weld attributes.tri out.obj
case_both attributes_welded_ply 0 "cp '$attributes' ." --weld attributes.tri out.ply
case_both example_stl_by_option 0 "cp '$example' ." torus.tri -f stl out.raw
case_both thousands_of_records_stl 0 "$many" big.tri OUT.STL
case_both thousands_of_records_welded_obj 0 "$many" --weld big.tri out.obj
case_both bad_text_stl 3 "cp '$fixtures/bad_alpha.tri' ." bad_alpha.tri out.stl
case_both no_record_stl 0 "cp '$fixtures/empty.tri' ." empty.tri out.stl
case_both example_glb 0 "cp '$example' ." torus.tri out.glb
case_both example_gltf_welded 0 "cp '$example' ." --weld torus.tri out.gltf
case_both bad_text_glb 3 "cp '$fixtures/bad_alpha.tri' ." bad_alpha.tri out.glb
case_both no_record_gltf 0 "cp '$fixtures/empty.tri' ." empty.tri out.gltf
case_both option_help 0 ":" --help
case_both option_version 0 ":" --version
case_both option_unknown 1 ":" --bogus in.tri out.stl
case_both option_weld_with_stl 1 ":" --weld in.tri out.stl
case_both option_unknown_format 1 ":" -f xyz in.tri out.stl
# The forms GNU tools take, read by MinGW-w64's getopt_long as by glibc's:
# letters bundled, values attached or apart, long names shortened, options
# after the names, names beginning with "-", POSIXLY_CORRECT set; and the
# refusals each form can meet.
case_both option_bundled 0 "cp '$example' ." -qf obj torus.tri out.raw
case_both option_bundled_attached 0 "cp '$example' ." -qfobj torus.tri out.raw
case_both option_attached 0 "cp '$example' ." -fply torus.tri out.raw
case_both option_long_apart 0 "cp '$example' ." --format stl torus.tri out.raw
case_both option_long_prefix 0 "cp '$example' ." --forma=stl torus.tri out.raw
case_both option_after_names 0 "cp '$example' ." torus.tri out.raw --we -fobj
case_both option_dash_names 0 "cp '$example' ./-in.tri" -f stl -- -in.tri out.stl -q
case_both option_dot_slash_name 0 "cp '$example' ./-in.tri" ./-in.tri -qfstl out.stl
POSIXLY_CORRECT=1 case_both option_posixly_correct 0 "cp '$example' ." torus.tri -q out.raw --form=obj
case_both option_ambiguous 1 ":" --no in.tri out.obj
case_both option_unknown_in_bundle 1 ":" -qx in.tri out.obj
case_both option_value_not_taken 1 ":" --weld=yes in.tri out.obj
case_both option_value_missing 1 ":" in.tri out.obj -qf

# Standard output as the output (the bytes in .out, compared), and the
# replace of an existing output: by a complete file, or not at all when the
# run fails before its first triangle. Neither leaves a file of its own.
case_both stdout_raw 0 "cp '$fixtures/twelve_crlf.tri' in.tri" -q in.tri -
case_both stdout_stl 0 "cp '$fixtures/twelve_crlf.tri' in.tri" -q -f stl in.tri -
case_both stdout_obj_texts_to_stderr 0 "cp '$fixtures/twelve_crlf.tri' in.tri" -f obj in.tri -
case_both replace_existing_stl 0 "cp '$fixtures/twelve_crlf.tri' in.tri; printf 'old' > out.stl" in.tri out.stl
case_both replace_kept_after_bad_start 3 "cp '$fixtures/bad_first.tri' in.tri; printf 'old' > out.raw" in.tri out.raw
# A run that fails or is stopped after its first triangles leaves an
# existing output (a .gltf with its buffer, a file with a second hard link)
# as it was; a complete one writes a hard-linked file in place.
bad_after="cp '$fixtures/twelve_crlf.tri' in.tri; printf '1 2 x\r\n' >> in.tri"
case_both kept_after_triangles_stl 3 "$bad_after; printf 'old' > out.stl" in.tri out.stl
case_both kept_after_triangles_gltf 3 "$bad_after; printf 'old' > out.gltf; printf 'bin' > out.bin" in.tri out.gltf
case_both kept_after_triangles_linked 3 "$bad_after; printf 'old' > out.raw; ln out.raw twin.raw" in.tri out.raw
case_both new_after_triangles_obj 3 "$bad_after" in.tri out.obj
case_both linked_complete 0 "cp '$fixtures/twelve_crlf.tri' in.tri; printf 'old' > out.raw; ln out.raw twin.raw" -q in.tri out.raw
for side in linux win; do
  d=$work/linked_complete.$side
  if [ "$(stat -c %i "$d/out.raw")" = "$(stat -c %i "$d/twin.raw" 2>/dev/null)" ] && cmp -s "$d/twin.raw" "$fixtures/twelve.raw"; then
    pass "linked_complete_in_place_$side"
  else
    fail "linked_complete_in_place_$side" "out.raw and twin.raw no longer one file of the conversion"
  fi
  if [ "$(cat "$work/kept_after_triangles_linked.$side/twin.raw")" = old ]; then
    pass "linked_kept_$side"
  else
    fail "linked_kept_$side" "twin.raw changed"
  fi
done
case_both strict_glued 3 "printf '1 2.5.5 3' > in.tri" --strict in.tri out.raw
case_both extra_names 0 "cp '$fixtures/twelve_crlf.tri' in.tri" -q in.tri out.raw more.tri
# A TRIANGLE file as the output is refused and kept (in.tri is compared);
# records inside a line draw a warning, or stop a strict run; lines ended
# by a carriage return alone are named as the cause.
case_both triangle_output_swapped 2 "cp '$fixtures/twelve_crlf.tri' in.tri; cp '$fixtures/twelve.raw' x.raw" -q x.raw in.tri
case_both triangle_output_glob 2 "cp '$fixtures/twelve_crlf.tri' a.tri; cp '$fixtures/twelve_crlf.tri' in.tri" -q a.tri in.tri c.tri
case_both inside_line_strict 3 "cp '$fixtures/twelve_packed.tri' in.tri" -q --strict in.tri out.raw
case_both carriage_return_alone 0 "tr -d '\\n' <'$fixtures/twelve_crlf.tri' >in.tri" -q in.tri out.raw
case_both carriage_return_alone_strict 3 "tr -d '\\n' <'$fixtures/twelve_crlf.tri' >in.tri" -q --strict in.tri out.raw
if cmp -s "$work/stdout_raw.win/.win.out" "$fixtures/twelve.raw"; then
  pass stdout_raw_is_twelve
else
  fail stdout_raw_is_twelve "standard output is not twelve.raw"
fi
# Standard output as the output, its reader gone: status 141 and nothing
# said, as on Linux.
yes '1 2 3 4 5 6 7 8 9 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0' | head -n 20000 >"$work/many.tri"
for side in linux win; do
  for format in raw obj; do
    prog=("$linux")
    [ "$side" = win ] && prog=("$wine" "$exe")
    (cd "$work" && "${prog[@]}" -q -f "$format" many.tri - </dev/null 2>".pipe.err" | head -n 2 >/dev/null
     echo "${PIPESTATUS[0]}" >.pipe.status)
    if [ "$(cat "$work/.pipe.status")" = 141 ] && [ ! -s "$work/.pipe.err" ]; then
      pass "closed_pipe_${format}_$side"
    else
      fail "closed_pipe_${format}_$side" "status $(cat "$work/.pipe.status"): $(cat "$work/.pipe.err")"
    fi
  done
done

leftover=$(find "$work"/*.win -name '.*.quorvel-*' | head -n 3)
if [ -z "$leftover" ]; then pass no_leftover; else fail no_leftover "$leftover"; fi

# Many files in one run: the same statuses, texts and output folder, file
# for file, with two jobs at once; the refusals before anything runs.
batch_frames="mkdir out; cp '$fixtures/twelve_crlf.tri' g1.tri; cp '$fixtures/bad_alpha.tri' bad.tri; cp '$example' torus.tri"
for format in raw stl obj gltf; do
  case_both "batch_$format" 3 "$batch_frames" -f "$format" -j 2 -o out g1.tri bad.tri torus.tri none.tri
  if diff -r "$work/batch_$format.linux/out" "$work/batch_$format.win/out" >/dev/null; then
    pass "batch_${format}_outputs"
  else
    fail "batch_${format}_outputs" "$(diff -rq "$work/batch_$format.linux/out" "$work/batch_$format.win/out" | head -3)"
  fi
done
case_both batch_quiet 0 "$batch_frames" -q -o out/ g1.tri torus.tri
case_both batch_standard_input 1 "mkdir out" -o out -
case_both batch_same_output 1 "mkdir out a b; cp '$fixtures/twelve_crlf.tri' a/x.tri; cp a/x.tri b/x.tri" -o out a/x.tri b/x.tri
case_both batch_no_folder 2 "cp '$fixtures/twelve_crlf.tri' g1.tri" -o none g1.tri
# Windows compares names without case: these two give one output there.
mkdir -p "$work/batch_case/out" "$work/batch_case/a" "$work/batch_case/b"
cp "$fixtures/twelve_crlf.tri" "$work/batch_case/a/x.tri"
cp "$fixtures/twelve_crlf.tri" "$work/batch_case/b/X.TRI"
run win "$work/batch_case" -o out a/x.tri b/X.TRI
if [ "$(cat "$work/batch_case/.win.status")" = 1 ] && [ -z "$(ls -A "$work/batch_case/out")" ] &&
   grep -q "the output of more than one input: 'a/x.tri' 'b/X.TRI'" "$work/batch_case/.win.err"; then
  pass batch_names_without_case
else
  fail batch_names_without_case "status $(cat "$work/batch_case/.win.status"): $(cat "$work/batch_case/.win.err")"
fi

# gzip input, read through the zlib linked into the program: the example
# gzipped gives every format exactly as the plain file does (the glTF mesh
# is "torus" from both names), several members read as one, and damaged or
# cut data the same status and message as on Linux.
packed="gzip -n -c '$example' >torus.tri.gz"
for ext in raw stl obj ply glb gltf; do
  case_both "gzip_example_$ext" 0 "$packed" torus.tri.gz "out.$ext"
  plain=example_$ext
  [ "$ext" = raw ] && plain=example
  [ "$ext" = gltf ] && continue  # its plain run is welded; compared with Linux above
  if cmp -s "$work/gzip_example_$ext.win/out.$ext" "$work/$plain.win/out.$ext"; then
    pass "gzip_example_${ext}_is_plain"
  else
    fail "gzip_example_${ext}_is_plain" "out.$ext differs from the plain file's"
  fi
done
case_both gzip_members 0 "head -c 10000 '$example' | gzip >m.gz; tail -c +10001 '$example' | gzip -9 >>m.gz" \
  m.gz out.raw
if cmp -s "$work/gzip_members.win/out.raw" "$work/example.win/out.raw"; then
  pass gzip_members_are_plain
else
  fail gzip_members_are_plain "out.raw differs from the plain file's"
fi
case_both gzip_cut 4 "$packed; head -c 1500 torus.tri.gz >cut.gz" cut.gz out.obj
case_both gzip_crc 4 "$packed; python3 -c \"b = bytearray(open('torus.tri.gz', 'rb').read()); b[-8] ^= 1; open('crc.gz', 'wb').write(b)\"" \
  crc.gz out.stl
# Standard input, compressed.
gz="$work/gzip_stdin"
mkdir -p "$gz"
gzip -c "$example" >"$gz/in.gz"
if (cd "$gz" && "$wine" "$exe" -q - out.obj <in.gz >.win.out 2>.win.err) &&
  cmp -s "$gz/out.obj" "$work/example_obj.win/out.obj"; then
  pass gzip_standard_input
else
  fail gzip_standard_input "$(cat "$gz/.win.err")"
fi

# Windows only: names outside the ANSI code page reach the file system as
# they are, and a Windows path names the same file.
wide="$work/wide"
mkdir -p "$wide"
cp "$fixtures/twelve_crlf.tri" "$wide/日本Ω.tri"
run win "$wide" 日本Ω.tri Ωé.raw
if [ "$(cat "$wide/.win.status")" = 0 ] && cmp -s "$wide/Ωé.raw" "$fixtures/twelve.raw"; then
  pass wide_file_names
else
  fail wide_file_names "status $(cat "$wide/.win.status"): $(cat "$wide/.win.err")"
fi
run win "$wide" 'nö日.tri' x.raw
if [ "$(cat "$wide/.win.status")" = 2 ] &&
   [ "$(cat "$wide/.win.err")" = "quorvel: nö日.tri: cannot open: No such file or directory" ]; then
  pass wide_name_in_message
else
  fail wide_name_in_message "status $(cat "$wide/.win.status"): $(cat "$wide/.win.err")"
fi
# shellcheck disable=SC1003 # one backslash
winpath="Z:$(printf '%s' "$fixtures/twelve_crlf.tri" | tr / '\\')"
run win "$wide" "$winpath" 'sub dir.raw'
if [ "$(cat "$wide/.win.status")" = 0 ] && cmp -s "$wide/sub dir.raw" "$fixtures/twelve.raw"; then
  pass windows_path
else
  fail windows_path "status $(cat "$wide/.win.status"): $(cat "$wide/.win.err")"
fi
# The glTF mesh is named after a Windows path's last component.
run win "$wide" "$winpath" w.glb
if [ "$(cat "$wide/.win.status")" = 0 ] && grep -qF '"name":"twelve_crlf"' "$wide/w.glb"; then
  pass gltf_name_from_windows_path
else
  fail gltf_name_from_windows_path "status $(cat "$wide/.win.status"): $(grep -ao '"nodes":[^]]*]' "$wide/w.glb")"
fi
# A folder is refused when it is opened: status 2, as on Linux.
mkdir -p "$wide/folder"
run win "$wide" folder x.raw
if [ "$(cat "$wide/.win.status")" = 2 ] &&
   [ "$(cat "$wide/.win.err")" = "quorvel: folder: cannot open: Is a directory" ]; then
  pass folder_as_input
else
  fail folder_as_input "status $(cat "$wide/.win.status"): $(cat "$wide/.win.err")"
fi

echo "wine checks: $((SECONDS - start)) s"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
