#!/usr/bin/env bash
# A WAV stream without sizes that holds more than 4 GiB of samples (stereo 64-bit float, 33,750 s
# at 8 kHz: 4.32 GB) is read to its real end: the report counts every second of it. The output
# goes to a discarding sink.
# Usage: long-stream-test.sh PROGRAM
set -euo pipefail
program="$1"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
seconds=33750
report="$(mktemp)"
trap 'rm -f "$report"' EXIT

python3 "$here/write_long_wav.py" "$seconds" |
    "$program" --quiet --json --format flac --bits 16 - -o - 2>"$report" >/dev/null
read_seconds="$(python3 -c 'import json, sys; print(json.load(open(sys.argv[1]))["files"][0]["seconds"])' "$report")"
if [[ "$read_seconds" != "$seconds.0" ]]; then
    echo "read $read_seconds s of a $seconds s stream" >&2
    exit 1
fi
echo "read all $seconds s"
