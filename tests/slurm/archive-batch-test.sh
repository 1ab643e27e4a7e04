#!/usr/bin/env bash
# A batch of 9 recordings (three names, each in three folders) rendered on a real one-node Slurm
# cluster as an array of 3 by scripts/cluster-render.sh. One part's renderer is killed (SIGKILL) in
# the middle of a file; the merge that follows must say that part is missing; the part is
# resubmitted. Then the outputs must equal a plain local batch's byte for byte, none missing or
# doubled, no temporary left, and the merged report must count every file once.
# Usage: archive-batch-test.sh RENDERER
set -euo pipefail
renderer="$(realpath "$1")"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=local-cluster.sh
source "$root/tests/slurm/local-cluster.sh"

# The daemons' sockets live in the cluster's folder, whose path must stay short.
work="$(mktemp -d /tmp/qv-slurm.XXXXXX)"
finish() {
    local status=$?
    slurm_cluster_stop "$work/cluster"
    if ((status == 0)); then
        rm -rf "$work"
    else
        echo "kept for a look: $work"
    fi
}
trap finish EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
# Waits until the cluster's queue is empty.
drain() {
    slurm_wait_queue_empty 300 || fail "the jobs did not end"
}

cd "$work"
mkdir -p in/lectures in/interviews in/archive/1998
seed=0
for folder in in/lectures in/interviews in/archive/1998; do
    for name in welcome talk questions; do
        seed=$((seed + 1))
        # Four minutes of mono, long enough for a part to be caught in the middle of a file.
        sox -n -r 48000 -c 1 -b 16 "$folder/$name.wav" synth 240 pinknoise vol 0.05 \
            synth 240 sine mix $((150 + 20 * seed)) tremolo 3 60
    done
done
find in -name '*.wav' | sort >inputs.txt
settings=(--inputs inputs.txt --keep-folders --base in --preset "Podcast Standard")

"$renderer" "${settings[@]}" --out-dir plain --jobs 2 -q --json >plain.json || fail "the plain batch failed"

# The part that holds the most files, by the renderer's key, and that part's outputs.
"$root/tests/slurm/part-of.py" 3 <inputs.txt >parts.txt
victim="$(cut -f1 parts.txt | sort | uniq -c | sort -rn | awk 'NR == 1 { print $2 }')"
mapfile -t victim_outputs < <(awk -F '\t' -v k="$victim" '$1 == k { sub(/^in\//, "clean/", $2); print $2 }' parts.txt)
((${#victim_outputs[@]} >= 2)) || fail "part $victim holds ${#victim_outputs[@]} files"

slurm_cluster_start "$work/cluster"
"$root/scripts/cluster-render.sh" submit --work run --tasks 3 --jobs-per-node 1 --renderer "$renderer" -- \
    "${settings[@]}" --out-dir clean

# Killed once one of its outputs is done and the temporary of another is being written; the
# temporary's name holds the renderer's process id.
deadline=$((SECONDS + 120))
pid=""
while [[ -z "$pid" ]]; do
    ((SECONDS < deadline)) || fail "part $victim was never caught in the middle of a file"
    done_count=0
    for output in "${victim_outputs[@]}"; do
        [[ -f "$output" ]] && done_count=$((done_count + 1))
    done
    if ((done_count >= 1 && done_count < ${#victim_outputs[@]})); then
        for output in "${victim_outputs[@]}"; do
            for part in "$(dirname "$output")/.$(basename "$output")".*.part; do
                [[ -e "$part" ]] || continue
                pid="${part%.*.part}"
                pid="${pid##*.}"
                break 2
            done
        done
    fi
    sleep 0.05
done
kill -KILL "$pid"
done_count=0
for output in "${victim_outputs[@]}"; do
    [[ -f "$output" ]] && done_count=$((done_count + 1))
done
echo "killed part $victim's renderer (pid $pid) with $done_count of ${#victim_outputs[@]} files done"
drain

[[ ! -f "run/reports/shard-$victim.json" ]] || fail "the killed part left a report"
[[ "$(jq -c .parts.missing run/report.json)" == "[$victim]" ]] ||
    fail "the first merge does not name part $victim as missing: $(jq -c .parts.missing run/report.json)"
echo "ok: the merge after the kill reports part $victim missing"

"$root/scripts/cluster-render.sh" resubmit --work run
drain

# The outputs: the plain batch's, byte for byte, none missing or doubled, no temporary left.
diff <(cd plain && find . -type f ! -name '.*' | sort) <(cd clean && find . -type f ! -name '.*' | sort) ||
    fail "the outputs are not the plain batch's"
while read -r output; do
    cmp -s "plain/$output" "clean/$output" || fail "clean/$output differs from the plain batch's"
done < <(cd plain && find . -type f ! -name '.*')
leftovers="$(find clean run -name '*.part')"
[[ -z "$leftovers" ]] || fail "temporaries left: $leftovers"
echo "ok: 9 outputs equal the plain batch's byte for byte; no temporary left"

# The merged report: every input once, no failure, the plain batch's hours, the part done before
# the kill skipped on resubmission.
jq -e --slurpfile plain plain.json '
    ([.files[].input] | sort) == ([$plain[0].files[].input] | sort)
    and (.files | length) == 9 and .totals.files == 9 and .totals.failures == 0
    and .totals.hours == $plain[0].totals.hours and .parts.missing == [] and .parts.count == 3 and .parts.inputs == 9' \
    run/report.json >/dev/null || fail "the merged report is wrong: $(jq -c .totals run/report.json)"
skipped="$(jq .totals.skipped "run/reports/shard-$victim.json")"
((skipped == done_count)) || fail "part $victim skipped $skipped files, not the $done_count done before the kill"
echo "ok: the merged report counts 9 files once, $(jq .totals.hours run/report.json) hours, no failure;" \
    "the resubmitted part skipped $skipped"
echo "archive batch on Slurm: ok"
