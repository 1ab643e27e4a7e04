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

# Prints the PNG's width, height and number of distinct colours (8-bit RGB or RGBA, not interlaced).
measure() {
    python3 - "$1" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
width, height, depth, kind = struct.unpack(">IIBB", data[16:26])
assert depth == 8 and kind in (2, 6) and data[28] == 0, "not 8-bit RGB(A)"
bpp = 4 if kind == 6 else 3
pos, idat = 8, b""
while pos < len(data):
    length, name = struct.unpack(">I4s", data[pos:pos + 8])
    if name == b"IDAT":
        idat += data[pos + 8:pos + 8 + length]
    pos += 12 + length
raw = zlib.decompress(idat)
stride = width * bpp
prev = bytearray(stride)
colours = set()
for r in range(height):
    f = raw[r * (stride + 1)]
    line = bytearray(raw[r * (stride + 1) + 1:(r + 1) * (stride + 1)])
    if f == 1:
        for i in range(bpp, stride):
            line[i] = (line[i] + line[i - bpp]) & 255
    elif f == 2:
        line = bytearray((a + b) & 255 for a, b in zip(line, prev))
    elif f == 3:
        for i in range(stride):
            line[i] = (line[i] + ((line[i - bpp] if i >= bpp else 0) + prev[i]) // 2) & 255
    elif f == 4:
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            p = a + b - c
            pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    colours.update(bytes(line[i:i + 3]) for i in range(0, stride, bpp))
    prev = line
print(width, height, len(colours))
PY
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
