#!/usr/bin/env bash
# Makes the demo's degraded voice recording from Debian packages: real recorded speech (the channel
# test announcements that alsa-utils ships), put in a reverberant room, with steady pink noise
# added. sox runs with its repeatable random numbers, so the same packages give the same file.
# Usage: scripts/make-demo-recording.sh [OUTPUT.flac]   (default: resources/demo/degraded-voice.flac)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:-$root/resources/demo/degraded-voice.flac}"
speech=/usr/share/sounds/alsa

for tool in sox soxi; do
    command -v "$tool" >/dev/null || { echo "needs $tool (Debian package sox)" >&2; exit 1; }
done
[[ -f $speech/Front_Left.wav ]] || { echo "needs $speech (Debian package alsa-utils)" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Five announcements with short pauses between them, 48 kHz mono.
parts=()
for name in Front_Left Front_Right Front_Center Rear_Left Rear_Right; do
    sox -R -D "$speech/$name.wav" -r 48000 -c 1 "$work/$name.wav" pad 0 0.15
    parts+=("$work/$name.wav")
done
sox -R -D "${parts[@]}" "$work/dry.wav"

# A live room: long reverberance, little damping, a short pre-delay.
sox -R -D "$work/dry.wav" "$work/room.wav" reverb 80 30 100 100 12 0 pad 0 0.3

# Steady noise over the whole length: pink noise and a faint 120 Hz hum.
seconds="$(soxi -D "$work/room.wav")"
sox -R -D -n -r 48000 -c 1 -b 32 -e floating-point "$work/noise.wav" synth "$seconds" pinknoise vol 0.03
sox -R -D -n -r 48000 -c 1 -b 32 -e floating-point "$work/hum.wav" synth "$seconds" sine 120 vol 0.004

sox -R -D -m -v 1 "$work/room.wav" -v 1 "$work/noise.wav" -v 1 "$work/hum.wav" -b 16 "$out" gain -n -9
echo "wrote $out ($(soxi -d "$out"), $(du -h "$out" | cut -f1))"
