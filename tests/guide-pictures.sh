#!/usr/bin/env bash
# Draws the user's guide's pictures into a scratch folder and checks that each has its size and
# shows a picture: many distinct colours, not a blank or flat fill. The open menu must change the
# window's picture.
# Usage: guide-pictures.sh PICTURE_TOOL RENDERER
set -u
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in xvfb-run python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
bash "$root/scripts/draw-guide-pictures.sh" "$1" "$2" "$out" || fail "drawing the pictures failed"

# The PNG's width, height and number of distinct colours.
measure() {
    python3 "$root/tests/png-measure.py" "$1" | awk '{ print $1, $2, $3 }'
}

while read -r name width height; do
    file="$out/$name"
    if [[ ! -f "$file" ]]; then
        fail "$name was not drawn"
        continue
    fi
    read -r w h colours < <(measure "$file") || { fail "$name cannot be read"; continue; }
    [[ "$w x $h" == "$width x $height" ]] && echo "ok: $name is $w x $h" || fail "$name is $w x $h, not $width x $height"
    ((colours > 500)) && echo "ok: $name has $colours colours" || fail "$name has only $colours colours"
    size=$(stat -c %s "$file")
    ((size < 400000)) && echo "ok: $name takes $size bytes" || fail "$name takes $size bytes"
done <<'LIST'
plugin-window.png 1020 620
analyzer-echo.png 1000 414
preset-menu.png 1020 620
before-after.png 960 600
LIST
cmp -s "$out/plugin-window.png" "$out/preset-menu.png" && fail "the preset menu does not show"

((failures == 0)) && echo "all guide pictures look drawn" || echo "$failures failure(s)"
((failures == 0))
