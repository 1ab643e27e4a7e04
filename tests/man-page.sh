#!/usr/bin/env bash
# Checks the renderer's man page: man and groff render it without a warning, its NAME line is one
# that whatis reads, and every option that --help lists has its own entry.
# Usage: man-page.sh PROGRAM MANPAGE
set -u
program="$1"
page="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[[ -s "$page" ]] || { echo "FAIL: no man page at $page"; exit 1; }

warnings="$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)"
[[ -z "$warnings" ]] && echo "ok: man renders it without warnings" || fail "man: $warnings"
warnings="$(groff -man -Tutf8 -ww -z "$page" 2>&1)"
[[ -z "$warnings" ]] && echo "ok: groff renders it without warnings" || fail "groff: $warnings"

name="$(lexgrog "$page" 2>&1)"
[[ $? == 0 && "$name" == *'"quillon-voice - clean up '* ]] &&
    echo "ok: whatis reads its NAME line" || fail "lexgrog: $name"

# Option lines in --help are indented by four spaces; their tags end at a run of two spaces; an
# optional value ("[=PERCENT]") follows its option directly.
mapfile -t options < <("$program" --help | awk '/^    -/ { sub(/^ +/, ""); sub(/  .*/, ""); gsub(/,/, ""); gsub(/\[=[A-Z]+\]/, "")
                                                          for (i = 1; i <= NF; i++) if ($i ~ /^-/) print $i }')
((${#options[@]} >= 20)) || fail "only ${#options[@]} options found in --help"
text="$(MANWIDTH=80 man -E ascii -l "$page" 2>/dev/null | col -b)"
missing=()
for option in "${options[@]}"; do
    grep -qE -- "^ {7}(-[a-z], )?$option(\[=[A-Z]+\])?(,| |$)" <<<"$text" || missing+=("$option")
done
((${#missing[@]} == 0)) && echo "ok: all ${#options[@]} options of --help have an entry" ||
    fail "options without an entry: ${missing[*]}"

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "man page: ok"
