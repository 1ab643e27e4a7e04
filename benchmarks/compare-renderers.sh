#!/usr/bin/env bash
# Two renderer binaries on the same file, run alternately (so that the machine's other work falls
# on both alike), RUNS times each with --jobs 1: the median CPU time (user + system) of each and
# their ratio. Extra arguments go to both renders (by default "Podcast Standard").
# Usage: benchmarks/compare-renderers.sh OLD NEW [--runs N] [--build DIR] [-- RENDER_ARGS...]
# Needs /usr/bin/time (package time). The test recording, a 10-minute stereo 48 kHz WAV, is made
# with BUILD_DIR/benchmarks/make_bench_audio in a temporary folder that is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[[ $# -ge 2 ]] || { sed -n '2,7p' "$0" >&2; exit 2; }
old="$(realpath "$1")"
new="$(realpath "$2")"
shift 2
runs=5
build="$root/build"
render_args=(--preset "Podcast Standard")
while [[ $# -gt 0 ]]; do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --build) build="$(realpath "$2")"; shift 2 ;;
    --) shift; render_args=("$@"); break ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/benchmarks/make_bench_audio" "$work/in.wav" 600 2 48000

# CPU seconds of one render: cpu_of BINARY
cpu_of() {
    /usr/bin/time -f "%U %S" -o "$work/time" "$1" --jobs 1 --quiet --force "${render_args[@]}" \
        "$work/in.wav" -o "$work/out.wav"
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); ${runs} runs each, alternately"
for ((i = 0; i < runs; ++i)); do
    cpu_of "$old" >>"$work/old"
    cpu_of "$new" >>"$work/new"
done
old_median="$(median <"$work/old")"
new_median="$(median <"$work/new")"
echo "old: $(tr '\n' ' ' <"$work/old")-> median ${old_median} s CPU"
echo "new: $(tr '\n' ' ' <"$work/new")-> median ${new_median} s CPU"
awk -v o="$old_median" -v n="$new_median" \
    'BEGIN { printf "new / old: %.3f (%+.1f %%); 600 s of audio: %.0fx real time (old), %.0fx (new)\n", n / o, (n / o - 1) * 100, 600 / o, 600 / n }'
