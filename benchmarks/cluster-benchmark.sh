#!/usr/bin/env bash
# A batch on one machine against the same batch as a Slurm job array on it: eight 10-minute stereo
# 48 kHz WAVs with "Podcast Standard", rendered by `quillon-voice --jobs 2`, then by
# scripts/cluster-render.sh as an array of 2 tasks of one core each (and its merge) on a one-node
# cluster started for the run, and against the two parts run side by side without a scheduler.
# The files' names are picked so that each task holds four.
# Usage: benchmarks/cluster-benchmark.sh [BUILD_DIR]   Needs the packages of tests/slurm/local-cluster.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
renderer="$build/bin/quillon-voice"
# shellcheck source=../tests/slurm/local-cluster.sh
source "$root/tests/slurm/local-cluster.sh"
work="$(mktemp -d /tmp/qv-bench.XXXXXX)"
trap 'slurm_cluster_stop "$work/cluster"; rm -rf "$work"' EXIT
cd "$work"

# Names whose key (FNV-1a 64 of the path, modulo 2) gives each part four files.
mapfile -t inputs < <(seq 0 99 | sed 's|.*|in/talk-&.wav|' | "$root/tests/slurm/part-of.py" 2 |
    sort -s -n -k1,1 | awk -F '\t' '++taken[$1] <= 4 { print $2 }')
mkdir in
"$build/benchmarks/make_bench_audio" in/source.wav 600 2 48000
for input in "${inputs[@]}"; do
    ln in/source.wav "$input"
done
printf '%s\n' "${inputs[@]}" >inputs.txt
settings=(--inputs inputs.txt --preset "Podcast Standard")

echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
start=$(date +%s.%N)
"$renderer" "${settings[@]}" --out-dir plain --jobs 2 -q
plain="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"

# The same split without a scheduler: the two parts' renderers side by side.
start=$(date +%s.%N)
"$renderer" "${settings[@]}" --out-dir split --jobs 1 -q --shard 0/2 &
"$renderer" "${settings[@]}" --out-dir split --jobs 1 -q --shard 1/2
wait
split="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
rm -rf plain split

slurm_cluster_start "$work/cluster"
# A fresh controller first schedules a few seconds after it starts; a cluster in use is past that.
sbatch --wrap true --output=/dev/null >/dev/null
slurm_wait_queue_empty 600
start=$(date +%s.%N)
"$root/scripts/cluster-render.sh" submit --work run --tasks 2 --jobs-per-node 1 --renderer "$renderer" -- \
    "${settings[@]}" --out-dir clean >/dev/null
until [[ -f run/reports/shard-0.json && -f run/reports/shard-1.json ]]; do
    sleep 0.05
done
tasks="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
slurm_wait_queue_empty 600
slurm="$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.2f", b - a }')"
[[ "$(jq .totals.files run/report.json)" == 8 ]] || { echo "the array did not render all 8 files" >&2; exit 1; }

echo "8 x 10 minutes, one machine, --jobs 2:          $plain s ($(awk -v t="$plain" 'BEGIN { printf "%.0f", 4800 / t }')x real time)"
echo "two parts side by side, --jobs 1 each:          $split s"
echo "the same as a Slurm array of 2, tasks done:      $tasks s ($(awk -v t="$tasks" 'BEGIN { printf "%.0f", 4800 / t }')x real time)"
echo "                            and its merge done:     $slurm s"
echo "ratio: tasks $(awk -v a="$tasks" -v b="$plain" 'BEGIN { printf "%.3f", a / b }')," \
    "with the merge $(awk -v a="$slurm" -v b="$plain" 'BEGIN { printf "%.3f", a / b }');" \
    "the scheduler's own time (tasks done against the parts side by side):" \
    "$(awk -v a="$tasks" -v b="$split" 'BEGIN { printf "%.2f", a - b }') s for the array," \
    "$(awk -v a="$tasks" -v b="$split" 'BEGIN { printf "%.2f", (a - b) / 8 }') s a file"
