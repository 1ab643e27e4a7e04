#!/usr/bin/env bash
# Checks the Standalone app's desktop integration: the desktop entry and the AppStream metainfo
# pass their validators, and the icon exists at every size, at that size, with a drawing on it.
# Usage: desktop-files.sh DESKTOP_ENTRY METAINFO ICON_THEME_DIR ICON_NAME
set -u
desktop="$1"
metainfo="$2"
icons="$3"
name="$4"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for tool in desktop-file-validate appstreamcli python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

report="$(desktop-file-validate "$desktop" 2>&1)"
[[ $? == 0 && -z "$report" ]] && echo "ok: $(basename "$desktop") validates" || fail "desktop-file-validate: $report"
report="$(appstreamcli validate --no-net "$metainfo" 2>&1)"
[[ $? == 0 ]] && echo "ok: $(basename "$metainfo") validates" || fail "appstreamcli: $report"
icon="$(sed -n 's/^Icon=//p' "$desktop")"
[[ "$icon" == "$name" ]] && echo "ok: the entry names the icon $name" || fail "the entry's icon is '$icon', not $name"

# The PNG's width, height and the share of its filtered scanline bytes that are not zero.
measure() {
    python3 "$(dirname "${BASH_SOURCE[0]}")/png-measure.py" "$1" | awk '{ print $1, $2, $4 }'
}
for size in 48 64 128 256 512; do
    png="$icons/${size}x${size}/apps/$name.png"
    [[ -f "$png" ]] || { fail "no $png"; continue; }
    read -r width height busy <<<"$(measure "$png" 2>&1)"
    if [[ "$width" != "$size" || "$height" != "$size" ]]; then
        fail "$png is ${width}x${height}"
    elif ((busy < 3)); then
        fail "$png is nearly blank ($busy % of its bytes drawn)"
    else
        echo "ok: ${size}x${size} icon, $busy % of its bytes drawn"
    fi
done

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "desktop files: ok"
