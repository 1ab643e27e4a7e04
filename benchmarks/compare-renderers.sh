#!/usr/bin/env bash
# Two renders of the same 10-minute 48 kHz WAV, run alternately (so that the machine's other work
# falls on both alike), RUNS times each with --jobs 1: the median CPU time (user + system) of each,
# their ratio and their speed as a multiple of real time. The two may be two renderer binaries with
# the same options (a change's cost), or one binary with two sets of options (a feature's cost).
# Usage: benchmarks/compare-renderers.sh OLD NEW [--runs N] [--channels 1|2] [--build DIR]
#            [--old-args "OPTIONS"] [--new-args "OPTIONS"]
# Options default to --preset "Podcast Standard" for both; --new-args defaults to --old-args.
# Needs /usr/bin/time (package time). The recording is made with BUILD_DIR/benchmarks/make_bench_audio
# in a temporary folder that is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
[[ $# -ge 2 ]] || { sed -n '2,10p' "$0" >&2; exit 2; }
old="$(realpath "$1")"
new="$(realpath "$2")"
shift 2
runs=5
channels=2
build="$root/build"
old_args='--preset Podcast\ Standard'
new_args=""
while [[ $# -gt 0 ]]; do
    case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --channels) channels="$2"; shift 2 ;;
    --build) build="$(realpath "$2")"; shift 2 ;;
    --old-args) old_args="$2"; shift 2 ;;
    --new-args) new_args="$2"; shift 2 ;;
    *) echo "unknown argument $1" >&2; exit 2 ;;
    esac
done
new_args="${new_args:-$old_args}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$build/benchmarks/make_bench_audio" "$work/in.wav" 600 "$channels" 48000

# CPU seconds of one render: cpu_of BINARY OPTIONS
cpu_of() {
    local -a options
    eval "options=($2)"
    /usr/bin/time -f "%U %S" -o "$work/time" "$1" --jobs 1 --quiet --force "${options[@]}" \
        "$work/in.wav" -o "$work/out.wav"
    awk '{ printf "%.3f\n", $1 + $2 }' "$work/time"
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg); ${channels}-channel 48 kHz, ${runs} runs each, alternately"
for ((i = 0; i < runs; ++i)); do
    cpu_of "$old" "$old_args" >>"$work/old"
    cpu_of "$new" "$new_args" >>"$work/new"
done
old_median="$(median <"$work/old")"
new_median="$(median <"$work/new")"
echo "old ($old_args): $(tr '\n' ' ' <"$work/old")-> median ${old_median} s CPU"
echo "new ($new_args): $(tr '\n' ' ' <"$work/new")-> median ${new_median} s CPU"
awk -v o="$old_median" -v n="$new_median" \
    'BEGIN { printf "new / old: %.3f (%+.1f %%); 600 s of audio: %.0fx real time (old), %.0fx (new)\n", n / o, (n / o - 1) * 100, 600 / o, 600 / n }'
