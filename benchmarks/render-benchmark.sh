#!/usr/bin/env bash
# The renderer's speed and memory, end to end (decode, processing, measuring, encode):
#   1. one 10-minute stereo 48 kHz 16-bit WAV, as a multiple of real time (default jobs, and --jobs 1);
#   2. eight such files with --jobs 1 and with --jobs 2, and the speed-up;
#   3. a loudness delivery (--target podcast) to WAV and FLAC, as a ratio to the plain render;
#   4. peak resident memory for a 10-minute and a 2-hour file (it should not grow with the length),
#      plain and delivered.
# Usage: benchmarks/render-benchmark.sh [BUILD_DIR] [--no-long]   Needs /usr/bin/time (package time).
# Scratch files (about 8 GB at most) go to a temporary folder that is removed at the end.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"
long=1
for arg in "$@"; do
    case "$arg" in
    --no-long) long=0 ;;
    *) build="$(cd "$arg" && pwd)" ;;
    esac
done
renderer="$build/bin/quillon-voice"
maker="$build/benchmarks/make_bench_audio"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Runs the renderer under /usr/bin/time; sets wall, cpu (user + system) and rss (MB).
timed() {
    /usr/bin/time -f "%e %U %S %M" -o "$work/time" "$renderer" --preset "Podcast Standard" --quiet --force "$@"
    read -r wall user sys kb <"$work/time"
    cpu="$(awk -v a="$user" -v b="$sys" 'BEGIN { printf "%.2f", a + b }')"
    rss="$(awk -v k="$kb" 'BEGIN { printf "%.1f", k / 1024 }')"
}
times() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", a / b }'; }

# Other work on the machine takes cores from the runs: the load is printed before and after.
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
"$maker" "$work/ten.wav" 600 2 48000

timed "$work/ten.wav" -o "$work/out.wav"
echo "10-minute file, default jobs:  ${wall} s wall ($(times 600 "$wall")x real time), ${cpu} s CPU, ${rss} MB peak"
rss_ten="$rss"
timed --jobs 1 "$work/ten.wav" -o "$work/out.wav"
echo "10-minute file, --jobs 1:      ${wall} s wall ($(times 600 "$wall")x real time), ${cpu} s CPU ($(times 600 "$cpu")x on CPU time)"
rm -f "$work/out.wav"

# Loudness delivery (two passes, true-peak measurement and the check of the written file) against
# the plain render of the same file to the same format, in this run.
for format in wav flac; do
    timed "$work/ten.wav" -o "$work/plain.$format"
    plain="$wall"
    timed --target podcast "$work/ten.wav" -o "$work/delivered.$format"
    echo "10-minute file to ${format}, --target podcast: ${wall} s wall ($(times 600 "$wall")x real time)," \
        "plain ${plain} s: $(awk -v a="$wall" -v b="$plain" 'BEGIN { printf "%.2f", a / b }') of the plain time, ${rss} MB peak"
    rm -f "$work/plain.$format" "$work/delivered.$format"
done

inputs=()
for i in 1 2 3 4 5 6 7 8; do
    ln "$work/ten.wav" "$work/in$i.wav"
    inputs+=("$work/in$i.wav")
done
timed --jobs 1 "${inputs[@]}" --out-dir "$work/serial"
serial="$wall" serial_cpu="$cpu"
rm -rf "$work/serial"
timed --jobs 2 "${inputs[@]}" --out-dir "$work/parallel"
parallel="$wall" parallel_cpu="$cpu"
rm -rf "$work/parallel"
echo "8 x 10 minutes: --jobs 1 ${serial} s, --jobs 2 ${parallel} s wall:" \
    "$(awk -v a="$serial" -v b="$parallel" 'BEGIN { printf "%.2f", a / b }')x faster" \
    "(CPU ${serial_cpu} s and ${parallel_cpu} s)"
rm -f "${inputs[@]}"

if ((long)); then
    "$maker" "$work/long.wav" 7200 2 48000
    timed "$work/long.wav" -o "$work/out.wav"
    echo "2-hour file: ${wall} s wall ($(times 7200 "$wall")x real time), peak ${rss} MB (10-minute file: ${rss_ten} MB)"
    rm -f "$work/out.wav"
    timed --target podcast "$work/long.wav" -o "$work/out.flac"
    echo "2-hour file, --target podcast to FLAC: ${wall} s wall ($(times 7200 "$wall")x real time), peak ${rss} MB"
fi
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
