#!/bin/sh
# The manual page: groff finds nothing to warn about, man renders it with
# the sections a user looks for, and man-db's indexer can read its NAME line
# (what apropos and whatis show).
#
#     manpage.sh MAN_PAGE
set -u
page=$1
status=0
fail() { echo "FAILED: $*"; status=1; }

warnings=$(groff -man -ww -z "$page" 2>&1) || fail "groff exited with status $?"
[ -z "$warnings" ] || fail "groff warnings:
$warnings"

out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
MANWIDTH=80 MANPAGER=cat PAGER=cat man -l "$page" >"$out" 2>"$err" || fail "man -l exited with status $?"
[ -s "$err" ] && fail "man -l complained: $(cat "$err")"
for section in NAME SYNOPSIS DESCRIPTION "EXIT STATUS" ENVIRONMENT FILES EXAMPLES; do
  grep -qx "$section" "$out" || fail "no $section section in the rendered page"
done
grep -q '^ *quorvel - ' "$out" || fail "NAME does not start with 'quorvel - '"

lexgrog "$page" >/dev/null 2>&1 || fail "lexgrog cannot parse the NAME section"

[ "$status" -eq 0 ] && echo "manual page ok: no groff warnings, rendered $(wc -l <"$out") lines"
exit "$status"
