#!/usr/bin/env bash
# Draws the user's guide's pictures into OUT_DIR: the plug-in's window, its analyzer and its preset
# menu (under a virtual display) and the renderer's before/after picture of the demo recording,
# scaled down to 960 px wide.
# Usage: draw-guide-pictures.sh PICTURE_TOOL RENDERER OUT_DIR
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tool="$1"
renderer="$2"
out="$3"
demo="$root/resources/demo/degraded-voice.flac"

mkdir -p "$out"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

xvfb-run -a -s "-screen 0 1280x1024x24" "$tool" "$demo" "$out"
"$renderer" --quiet --force --preset "Podcast Standard" --denoise --target podcast "$demo" -o "$scratch/demo.flac" \
    --picture "$scratch/before-after.png"
"$tool" --fit 960 "$scratch/before-after.png" "$out/before-after.png"
