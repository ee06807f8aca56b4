#!/usr/bin/env bash
# Screen tests: runs quorvel in a detached tmux pane of a fixed size, waits
# for it to end, then reads the pane's rows and cursor and checks them.
#
#     screen.sh <quorvel binary> <case>
#
# Rows and columns below are 1-based, as the program counts them; tmux
# reports the cursor 0-based. Every pane is filled with junk lines before
# the program starts, so a screen that was not cleared shows. The program's
# end is seen through the pane title that the pane's shell sets right after
# it: tmux handles the pane's output in order, so once the title has changed
# every byte the program wrote is on the screen. Every wait is bounded.
# Each run has its own tmux server, with its socket in a fresh directory.
set -u

command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }

bin=$(realpath "$1")
name=$2
limit=5  # seconds for any one wait
unset TMUX TMUX_PANE

work=$(mktemp -d)
tm() { tmux -S "$work/tmux.sock" -f /dev/null "$@"; }
cleanup() {
    exec 3>&-
    tm kill-server >/dev/null 2>&1
    rm -rf "$work"
}
trap cleanup EXIT
trap "exit 1" HUP INT TERM
cd "$work" || exit 1

failures=0
rows=()
cx=0
cy=0
status=

fail() {
    echo "FAIL ($name): $*"
    failures=$((failures + 1))
}

# records N: N records of 24 numbers, one to a line.
records() {
    local i
    for ((i = 0; i < $1; i++)); do echo "1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24"; done
}

# start WIDTH HEIGHT COMMAND...: runs the command in a new pane, after
# filling the screen with junk. The command's words are quoted as given.
start() {
    local w=$1 h=$2
    shift 2
    {
        echo "for ((i = 1; i <= $h; i++)); do echo \"junk \$i\"; done"
        printf '%q ' "$@"
        echo
        echo "printf '\\033]2;quorvel-exit-%d\\033\\\\' \"\$?\""
        echo "exec sleep 600"
    } >run.sh
    SHELL=/bin/sh tm start-server \; set -gq allow-set-title on \; set -g status off \
        \; new-session -d -x "$w" -y "$h" -c "$work" "bash run.sh" ||
        { echo "FAIL ($name): tmux could not start"; exit 1; }
}

snap() {
    mapfile -t rows < <(tm capture-pane -p)
    read -r cx cy < <(tm display-message -p '#{cursor_x} #{cursor_y}')
}

# Waits for the program to end and takes the final screen.
finish() {
    local title deadline=$((SECONDS + limit))
    while :; do
        title=$(tm display-message -p '#{pane_title}')
        [[ $title == quorvel-exit-* ]] && break
        if ((SECONDS >= deadline)); then
            snap
            fail "the program did not end within $limit s"
            report
        fi
        sleep 0.05
    done
    status=${title#quorvel-exit-}
    snap
}

# wait_row R TEXT: waits until row R shows TEXT, while the program runs.
wait_row() {
    local deadline=$((SECONDS + limit))
    while :; do
        snap
        [[ ${rows[$1 - 1]-} == "$2" ]] && return
        ((SECONDS >= deadline)) && break
        sleep 0.05
    done
    fail "row $1 did not come to show '$2' within $limit s; it shows '${rows[$1 - 1]-}'"
}

expect_row() {
    local got=${rows[$1 - 1]-}
    [[ $got == "$2" ]] || fail "row $1: want '$2', got '$got'"
}

# expect_match R REGEX
expect_match() {
    local got=${rows[$1 - 1]-}
    [[ $got =~ $2 ]] || fail "row $1: want a match of /$2/, got '$got'"
}

# expect_blank FIRST LAST
expect_blank() {
    local r
    for ((r = $1; r <= $2; r++)); do expect_row "$r" ""; done
}

expect_cursor() {
    local col=$((cx + 1)) row=$((cy + 1))
    [[ "$col $row" == "$1 $2" ]] || fail "cursor: want column $1 row $2, got column $col row $row"
}

expect_status() {
    [[ $status == "$1" ]] || fail "exit status: want $1, got $status"
}

expect_height() {
    ((${#rows[@]} == $1)) || fail "the pane shows ${#rows[@]} rows, want $1"
}

# The banner: rows 1 to 5, none of them empty; row 6 blank.
expect_banner() {
    local r
    expect_row 1 "Quorvel v1.0"
    for ((r = 2; r <= 5; r++)); do expect_match "$r" '^[^ ]'; done
    expect_row 6 ""
}

summary() { echo "Conversion complete : $1 lines scanned and written."; }

report() {
    if ((failures > 0)); then
        echo "--- screen of case $name (cursor column $((cx + 1)) row $((cy + 1)), status ${status:-none})"
        local r
        for ((r = 0; r < ${#rows[@]}; r++)); do printf '%2d|%s\n' $((r + 1)) "${rows[r]}"; done
        exit 1
    fi
    echo "ok: $name"
    exit 0
}

# A dozen records on 80x25: the whole layout.
case_normal() {
    records 12 >in.tri
    start 80 25 env TERM=xterm "$bin" in.tri out.raw
    finish
    expect_status 0
    expect_height 25
    expect_banner
    expect_row 7 "$(summary 12)"
    expect_blank 8 25
    expect_cursor 1 8
}

# The progress line while the program waits for more input on a FIFO: the
# label alone, then each count as soon as its record is written, the longer
# number covering the shorter one.
case_progress() {
    local fed=0 n
    mkfifo in.fifo
    start 80 25 env TERM=xterm "$bin" in.fifo out.raw
    exec 3<>in.fifo
    wait_row 7 "Processing line :"
    expect_cursor 19 7
    for n in 1 9 10 99 100; do
        records $((n - fed)) >&3
        fed=$n
        wait_row 7 "Processing line :  $n"
        expect_cursor $((20 + ${#n})) 7
        expect_banner
        expect_blank 8 25
    done
    exec 3>&-
    finish
    expect_status 0
    expect_banner
    expect_row 7 "$(summary 100)"
    expect_blank 8 25
    expect_cursor 1 8
}

# A FIFO fed two records at a time: the second number of each two shows
# before the next two come, however soon after the first it was written.
case_pairs() {
    local n
    mkfifo in.fifo
    start 80 25 env TERM=xterm "$bin" in.fifo out.raw
    exec 3<>in.fifo
    wait_row 7 "Processing line :"
    for ((n = 2; n <= 12; n += 2)); do
        records 2 >&3
        wait_row 7 "Processing line :  $n"
        expect_cursor $((20 + ${#n})) 7
    done
    exec 3>&-
    finish
    expect_status 0
    expect_row 7 "$(summary 12)"
    expect_cursor 1 8
}

# wait_match R REGEX: waits until row R matches REGEX, while the program runs.
wait_match() {
    local deadline=$((SECONDS + limit))
    while :; do
        snap
        [[ ${rows[$1 - 1]-} =~ $2 ]] && return
        ((SECONDS >= deadline)) && break
        sleep 0.05
    done
    fail "row $1 did not come to match /$2/ within $limit s; it shows '${rows[$1 - 1]-}'"
}

# A long run: while it goes, row 7 holds the label and one number, each
# written over the one before without a digit of it left (the number only
# grows); then Ctrl-C. The number shown is at most the count in the
# message, and the output holds that many lines.
case_stop_mid_run() {
    local line shown written
    line=$(records 1)
    start 80 25 bash -c 'yes "$1" | env TERM=xterm "$2" - out.raw' - "$line" "$bin"
    wait_match 7 '^Processing line :  [1-9][0-9]{4,}$'
    wait_match 7 '^Processing line :  [1-9][0-9]{5,}$'
    expect_banner
    expect_blank 8 25
    expect_cursor $((${#rows[6]} + 1)) 7
    tm send-keys C-c
    finish
    expect_status 130
    expect_banner
    expect_match 7 '^Processing line :  [1-9][0-9]*(\^C)?$'
    expect_match 8 '^quorvel: interrupted by signal 2 \([0-9]+ records written to out\.raw\)$'
    expect_blank 9 25
    shown=${rows[6]#Processing line :  }
    shown=${shown%^C}
    written=${rows[7]#*(}
    written=${written%% *}
    ((shown <= written)) || fail "row 7 shows $shown, more than the $written records written"
    (($(wc -l <out.raw) == written)) || fail "out.raw holds $(wc -l <out.raw) lines, not $written"
}

# A quick run of many records: the summary covers the progress line.
case_many() {
    local i
    records 1 >one.tri
    for ((i = 0; i < 16; i++)); do cat one.tri one.tri >two.tri && mv two.tri one.tri; done
    start 80 25 env TERM=xterm "$bin" one.tri out.raw
    finish
    expect_status 0
    expect_banner
    expect_row 7 "$(summary 65536)"
    expect_blank 8 25
    expect_cursor 1 8
}

case_empty() {
    : >in.tri
    start 80 25 env TERM=xterm "$bin" in.tri out.raw
    finish
    expect_status 0
    expect_banner
    expect_row 7 "$(summary 0)"
    expect_row 8 "quorvel: in.tri: no record in the input (it is empty or only white space)"
    expect_blank 9 25
    expect_cursor 1 9
}

# usage ARGS...: the screen is cleared and the texts follow the banner from
# row 6 with no cursor placement; the line on standard error that points to
# --help comes after them.
usage() {
    start 80 25 env TERM=xterm "$bin" "$@"
    finish
    expect_status 1
    expect_banner
    expect_row 7 "This program is designed to be used exclusively with the TRIANGLE output"
    expect_row 8 "files created by Ostravek's Polyray version 1.6a or later."
    expect_row 9 "The output file is raw triangle data that can be used with other programs"
    expect_row 10 "that can import raw data, such as Belmorin's POVCAD and CLAY programs."
    expect_row 11 ""
    expect_row 12 "NOTE:  There is no error checking done on the input file."
    expect_row 13 ""
    expect_row 14 "USAGE:"
    expect_row 15 "       quorvel <input_file_name.ext> <output_file_name.ext>"
    expect_row 16 "quorvel: two file names are needed (input and output); see 'quorvel --help'"
    expect_blank 17 25
    expect_cursor 1 17
}
case_usage_none() { usage; }
case_usage_one() {
    usage only.tri
    [[ -e only.tri ]] && fail "only.tri was created"
}

# Standard output to a file: the screen is cleared and the cursor moved, but
# no text shows; the file holds the texts with CR LF line ends.
case_redirect() {
    records 12 >in.tri
    start 80 25 bash -c '"$1" in.tri out.raw >stdout.txt' - "$bin"
    finish
    expect_status 0
    expect_blank 1 25
    expect_cursor 1 7
    head -n 5 stdout.txt >banner.txt
    [[ $(head -n 1 banner.txt) == $'Quorvel v1.0\r' ]] || fail "stdout.txt does not start with the banner"
    (($(LC_ALL=C grep -c $'\r$' banner.txt) == 5)) || fail "the banner lines of stdout.txt do not all end in CR LF"
    printf 'Processing line : 123456789101112%s\r\n' "$(summary 12)" >want.txt
    tail -c +$(($(wc -c <banner.txt) + 1)) stdout.txt >rest.txt
    cmp -s want.txt rest.txt || fail "stdout.txt after the banner: want $(od -c want.txt | head -c 600) got $(od -c rest.txt | head -c 600)"
}

# 40 columns: the same positions; the summary runs on into row 8.
case_narrow() {
    local s
    s=$(summary 12)
    records 12 >in.tri
    start 40 25 env TERM=xterm "$bin" in.tri out.raw
    finish
    expect_status 0
    expect_height 25
    expect_row 1 "Quorvel v1.0"
    expect_row 7 "${s:0:40}"
    expect_row 8 "${s:40}"
    expect_blank 9 25
    expect_cursor 1 9
}

# A message after the summary (a trailing partial record) goes below the
# summary's last row, however many rows the summary took: at 40 columns it
# wraps onto row 8, at 50 its final "." alone does, at 80 it fits on row 7.
narrow_partial() {
    local w=$1 s last want warn="quorvel: in.tri: ignored 3 values after the last complete record"
    s=$(summary 12)
    records 12 >in.tri
    echo "1 2 3" >>in.tri
    start "$w" 25 env TERM=xterm "$bin" in.tri out.raw
    finish
    expect_status 0
    expect_row 7 "${s:0:w}"
    last=8
    if ((${#s} > w)); then
        expect_row 8 "${s:w}"
        last=9
    fi
    want=${warn:0:w}
    expect_row "$last" "${want% }"  # the pane drops blanks at the end of a row
}
case_narrow_partial_40() { narrow_partial 40; }
case_narrow_partial_50() { narrow_partial 50; }
case_narrow_partial_80() { narrow_partial 80; }

# More than 25 rows: the layout is the same, and the rows below it are
# cleared along with the rest.
case_tall() {
    records 12 >in.tri
    start 80 40 env TERM=xterm "$bin" in.tri out.raw
    finish
    expect_status 0
    expect_height 40
    expect_banner
    expect_row 7 "$(summary 12)"
    expect_blank 8 40
    expect_cursor 1 8
}

# error WANT7 WANT8 STATUS IN OUT: a run that stops with an error keeps the
# last number on row 7 and shows its message on row 8 (regular expressions).
error() {
    start 80 25 env TERM=xterm "$bin" "$4" "$5"
    finish
    expect_status "$3"
    expect_banner
    expect_match 7 "$1"
    expect_match 8 "$2"
    expect_blank 9 25
    expect_cursor 1 9
}
case_bad_text() {
    { records 10; echo "1 2 x 4"; } >in.tri
    error '^Processing line :  10$' "^quorvel: in\.tri:11:5: not a number at 'x'" 3 in.tri out.raw
}
# Reading the process's own memory at address 0 fails.
case_read_error() {
    error '^Processing line :$' '^quorvel: /proc/self/mem: read failed' 4 /proc/self/mem out.raw
}
case_write_error() {
    records 12 >in.tri
    error '^Processing line :  [0-9]+$' '^quorvel: /dev/full: write failed' 4 in.tri /dev/full
}

# Ctrl-C during a run: the message starts on the row below the progress
# line, not after the last number on it.
case_stop_message() {
    mkfifo in.fifo
    start 80 25 env TERM=xterm "$bin" in.fifo out.raw
    exec 3<>in.fifo
    records 3 >&3
    wait_row 7 "Processing line :  3"
    tm send-keys C-c
    finish
    expect_status 130
    expect_match 7 '^Processing line :  3(\^C)?$'  # the terminal may echo the key
    expect_row 8 "quorvel: interrupted by signal 2 (3 records written to out.raw)"
    expect_blank 9 25
}

# --quiet: the pane is left as the junk left it, the output is written,
# and standard output, here the pane itself, gets no byte.
case_quiet() {
    records 12 >in.tri
    start 80 25 env TERM=xterm "$bin" -q in.tri out.raw
    finish
    expect_status 0
    local r
    for ((r = 1; r <= 24; r++)); do expect_row "$r" "junk $((r + 1))"; done
    expect_row 25 ""
    expect_cursor 1 25
    (($(wc -l <out.raw) == 12)) || fail "out.raw holds $(wc -l <out.raw) lines, want 12"
}

# no_console COMMAND...: without a usable terminal nothing is cleared or
# placed: the texts follow the junk as plain output and scroll it up.
no_console() {
    local line
    line="Processing line : 123456789101112$(summary 12)"
    records 12 >in.tri
    start 80 25 "$@" "$bin" in.tri out.raw
    finish
    expect_status 0
    expect_match 17 '^junk '
    expect_row 18 "Quorvel v1.0"
    expect_row 23 "${line:0:80}"
    expect_row 24 "${line:80}"
    expect_row 25 ""
    expect_cursor 1 25
}
case_term_dumb() { no_console env TERM=dumb; }
case_term_unset() { no_console env -u TERM; }
case_no_tty() { no_console env TERM=xterm setsid -w; }

# Many files (-o): the summary over row 7, then one line for each failed
# file below it, the cursor after them.
case_batch() {
    records 12 >a.tri
    records 3 >b.tri
    echo x >bad.tri
    mkdir out
    start 80 25 env TERM=xterm "$bin" -o out a.tri bad.tri b.tri
    finish
    expect_status 3
    expect_banner
    expect_row 7 "2 files converted, 1 failed, 15 records"
    expect_row 8 "quorvel: bad.tri: status 3: bad.tri:1:1: not a number at 'x' (0 records written)"
    expect_blank 9 25
    expect_cursor 1 9
}

# The batch display while its inputs come slowly: the files done of the
# total and the records so far on row 7, then the summary in its place.
case_batch_progress() {
    mkfifo f1.fifo f2.fifo
    mkdir out
    start 80 25 env TERM=xterm "$bin" -j 2 -o out f1.fifo f2.fifo
    exec 3<>f1.fifo 4<>f2.fifo
    wait_row 7 "Processing files : 0 of 2, 0 records"
    records 1200 >&3
    wait_row 7 "Processing files : 0 of 2, 1,200 records"
    records 5 >&4
    wait_row 7 "Processing files : 0 of 2, 1,205 records"
    exec 3>&-
    wait_row 7 "Processing files : 1 of 2, 1,205 records"
    expect_banner
    expect_blank 8 25
    exec 4>&-
    finish
    expect_status 0
    expect_banner
    expect_row 7 "2 files converted, 0 failed, 1,205 records"
    expect_blank 8 25
    expect_cursor 1 8
}

if ! declare -F "case_$name" >/dev/null; then
    echo "unknown case: $name"
    exit 2
fi
"case_$name"
report
