#!/usr/bin/env bash
# The noise remover and the audiobook target on test recordings made from Debian's speech samples
# (make_recordings.py): five narrations with room tone from -45 to -55 dBFS through --target
# audiobook, and long files with steady noise (white, a fan, mains hum) at 0 and 10 dB SNR through
# --denoise alone, each checked against fixed limits (check_recordings.py).
# Usage: denoise-tests.sh PROGRAM   Needs sox and Debian's python3 with numpy.
set -euo pipefail
program="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
python=/usr/bin/python3
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$python" "$here/make_recordings.py" "$work"
mkdir "$work/out"
cd "$work"
for input in narration-*.wav; do
    "$program" --quiet --target audiobook "$input" -o "out/$input"
done
# The chain itself left as near to untouched as it goes, so that what changes is the remover's.
for input in long-*.wav; do
    "$program" --quiet --echo 0 --noise 0 --clarity 0 --deess 0 --punch 0 --leveler off --denoise \
        "$input" -o "out/$input"
done
"$python" "$here/check_recordings.py" narration "$work" out/narration-*.wav
"$python" "$here/check_recordings.py" long "$work" out/long-*.wav
