#!/usr/bin/env bash
# Runs scripts/cluster-render.sh on a one-node Slurm cluster of its own (local-cluster.sh), with a
# stand-in for the renderer: a batch of 4 shards where one renderer stops on a usage error, one
# input is missing at first and one shard is held running and then killed; resubmit while it
# runs, after it was killed, and once everything is done.
# Usage: cluster-render-test.sh DIR. Each run works in a new folder in DIR, removed when the test
# passed; DIR's path must be short (about 50 characters), as the daemons' Unix sockets live there.
# Needs the packages munge, slurmctld, slurmd, slurm-client and jq.
set -euo pipefail
[[ $# -eq 1 ]] || { echo "usage: cluster-render-test.sh DIR" >&2; exit 2; }
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
script="$here/../../scripts/cluster-render.sh"
for tool in munged slurmctld slurmd sbatch squeue scontrol scancel jq; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (packages munge, slurmctld, slurmd, slurm-client, jq)"; exit 1; }
done
mkdir -p "$1"
dir="$(cd "$1" && pwd)/$(hostname -s).$$"
mkdir "$dir"
work="$dir/work"
# shellcheck source-path=SCRIPTDIR source=local-cluster.sh
source "$here/local-cluster.sh"
passed=0
finish() {
    slurm_cluster_stop "$dir/cluster"
    if ((passed)); then
        rm -rf "$dir"
    else
        echo "kept $dir"
    fi
}
trap finish EXIT

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The stand-in renderer. Renders (copies) every COUNT-th input from INDEX into --out-dir, skipping
# outputs that exist; an unreadable input fails. Its report is as the real one's, and
# --merge-reports exits 1 when a shard is missing or a file failed. Each run is logged to
# $STAND_IN_LOG; while $STAND_IN_HOLD.INDEX exists, that shard waits; when $STAND_IN_EXIT.INDEX
# holds a status, that shard prints half a report and exits with it.
renderer="$dir/stand-in-renderer"
cat >"$renderer" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
if [[ "${1:-}" == --merge-reports ]]; then
    shift
    echo "merge $#" >>"$STAND_IN_LOG"
    jq -s '.[0].shard.count as $count
        | {version: .[0].version, shards: {count: $count, missing: ([range($count)] - map(.shard.index))},
           files: map(.files[]), totals: {files: (map(.files[]) | length),
           failed: (map(.files[] | select(.ok | not)) | length)}}' "$@" >"$STAND_IN_LOG.merged.$$"
    cat "$STAND_IN_LOG.merged.$$"
    status=0
    jq -e '.shards.missing == [] and .totals.failed == 0' "$STAND_IN_LOG.merged.$$" >/dev/null || status=1
    rm -f "$STAND_IN_LOG.merged.$$"
    exit "$status"
fi
inputs=() shard="" out="" skip=0 jobs=""
while (($#)); do
    case "$1" in
    --shard) shard="$2"; shift ;;
    --out-dir) out="$2"; shift ;;
    --jobs) jobs="$2"; shift ;;
    --skip-existing) skip=1 ;;
    --json | -q) ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) inputs+=("$1") ;;
    esac
    shift
done
[[ -n "$out" && "$jobs" =~ ^[1-9][0-9]*$ && "$shard" =~ ^([0-9]+)/([0-9]+)$ ]] || exit 2
index="${BASH_REMATCH[1]}" count="${BASH_REMATCH[2]}"
echo "render $index/$count jobs $jobs" >>"$STAND_IN_LOG"
while [[ -e "$STAND_IN_HOLD.$index" ]]; do sleep 0.1; done
if [[ -f "$STAND_IN_EXIT.$index" ]]; then
    echo '{"version": "x", "files": ['
    exit "$(cat "$STAND_IN_EXIT.$index")"
fi
sleep 0.3
status=0 files=""
for ((i = index; i < ${#inputs[@]}; i += count)); do
    input="${inputs[i]}" output="$out/$(basename "${inputs[i]}")"
    if ((skip)) && [[ -e "$output" ]]; then
        files+="$(jq -cn --arg input "$input" --arg output "$output" '{input: $input, ok: true, output: $output, skipped: true}')"
    elif cp "$input" "$output.part" 2>/dev/null && mv "$output.part" "$output"; then
        files+="$(jq -cn --arg input "$input" --arg output "$output" '{input: $input, ok: true, output: $output}')"
    else
        files+="$(jq -cn --arg input "$input" '{input: $input, ok: false, error: "cannot read"}')"
        status=1
    fi
done
jq -s --argjson index "$index" --argjson count "$count" \
    '{version: "x", shard: {index: $index, count: $count}, files: .,
      totals: {files: length, failed: (map(select(.ok | not)) | length)}}' <<<"$files"
exit "$status"
EOF
chmod +x "$renderer"

export STAND_IN_LOG="$dir/renderer.log" STAND_IN_HOLD="$dir/hold" STAND_IN_EXIT="$dir/exit"
: >"$STAND_IN_LOG"

# Reads a field of a job as scontrol shows it: JOB FIELD
job_field() { scontrol show job "$1" | grep -o "$2=[^ ]*" | head -n 1 | cut -d= -f2-; }
# Waits until nothing is queued; stops the test after 60 s.
drain() {
    slurm_wait_queue_empty 60 || {
        fail "jobs still queued"
        exit 1
    }
}
# The newest job of KIND (array or merge) that the work folder records
newest() { awk -v kind="$1" '$1 == kind { id = $2 } END { print id }' "$work/jobs"; }
renders_of() { grep -c "^render $1/4 " "$STAND_IN_LOG" || true; }

started=$SECONDS
slurm_cluster_start "$dir/cluster"
echo "cluster started in $((SECONDS - started)) s"

# Usage errors exit with 2, sbatch's refusal with 1; each says why.
expect_status() { # STATUS ARGUMENTS...
    local expected="$1" status=0
    shift
    "$script" "$@" >/dev/null 2>"$dir/stderr" || status=$?
    if [[ "$status" != "$expected" ]]; then
        fail "cluster-render.sh $*: exit status $status, expected $expected"
        cat "$dir/stderr"
    elif [[ ! -s "$dir/stderr" ]]; then
        fail "cluster-render.sh $*: exit status $status without a message"
    fi
}
other="$dir/other"
expect_status 2
expect_status 2 render --work "$other"
expect_status 2 submit --tasks 2 --renderer "$renderer" -- a.wav
expect_status 2 submit --work "$other" --tasks 0 --renderer "$renderer" -- a.wav
expect_status 2 submit --work "$other" --tasks 2 --jobs-per-node x --renderer "$renderer" -- a.wav
expect_status 2 submit --work "$other" --tasks 2 --renderer "$renderer"
expect_status 2 submit --work "$other" --tasks 2 --renderer "$renderer" a.wav
expect_status 2 submit --work "$other" --tasks 2 --renderer "$renderer" -- --shard 0/2 a.wav
expect_status 2 submit --work "$other" --tasks 2 --renderer "$dir/none" -- a.wav
expect_status 2 resubmit --work "$other"
expect_status 1 submit --work "$other" --tasks 2 --partition none --renderer "$renderer" -- a.wav
[[ ! -e "$other/jobs" && -z "$(squeue -h)" ]] || fail "a refused submit left jobs behind"

# Eight inputs, every fourth to a shard: shard 1's renderer stops on a usage error; shard 2 fails
# on the missing g.wav; shard 3 (the last to start, also on one CPU) waits until it is killed.
# Names with blanks and quotes, relative paths.
mkdir -p "$dir/in" "$dir/out"
inputs=(a.wav b.wav c.wav "d e's.wav" e.wav f.wav g.wav 'h "i".wav')
for input in "${inputs[@]}"; do echo "$input" >"$dir/in/$input"; done
rm "$dir/in/g.wav"
touch "$STAND_IN_HOLD.3"
echo 2 >"$STAND_IN_EXIT.1"
per_node=1
(($(nproc) >= 2)) && per_node=2
# Temporaries of a dead task on this host, of a live process on this host and of another host
host="$(hostname -s)"
sleep 0 &
dead=$!
wait "$dead"
mkdir -p "$work/reports"
temporaries=(".shard-0.json.$host.$dead.part" ".shard-0.json.$host.$$.part" ".shard-0.json.elsewhere.$dead.part")
for temporary in "${temporaries[@]}"; do touch "$work/reports/$temporary"; done

(cd "$dir/in" && "$script" submit --work "$work" --tasks 4 --jobs-per-node "$per_node" \
    --renderer "$renderer" -- --out-dir ../out "${inputs[@]}")
first_array="$(newest array)" first_merge="$(newest merge)"
for ((tenths = 0; tenths < 600; tenths++)); do
    [[ -f "$work/reports/shard-2.json" && "$(renders_of 3)" == 1 ]] && break
    sleep 0.1
done
for shard in 0 2; do
    [[ -f "$work/reports/shard-$shard.json" ]] || fail "shard $shard left no report"
done
[[ ! -e "$work/reports/shard-1.json" ]] || fail "shard 1 kept the report of a renderer that exited with 2"
[[ "$(job_field "${first_array}_1" JobState) $(job_field "${first_array}_1" ExitCode)" == "FAILED 2:0" ]] ||
    fail "shard 1's task: $(job_field "${first_array}_1" JobState) $(job_field "${first_array}_1" ExitCode), expected FAILED 2:0"
[[ "$(renders_of 3)" == 1 ]] || fail "shard 3 did not start"
[[ "$(job_field "${first_array}_3" NumCPUs)" == "$per_node" ]] ||
    fail "a task has $(job_field "${first_array}_3" NumCPUs) CPUs, expected $per_node"
grep -q "^render 3/4 jobs $per_node$" "$STAND_IN_LOG" || fail "the renderer was not given --jobs $per_node"
[[ "$(jq -c '[.files[] | select(.ok | not) | .input]' "$work/reports/shard-2.json")" == '["g.wav"]' ]] ||
    fail "shard 2's report does not tell that g.wav failed"
[[ ! -e "$work/reports/${temporaries[0]}" ]] || fail "a dead task's temporary on this host was left"
[[ -e "$work/reports/${temporaries[1]}" ]] || fail "a live process's temporary was removed"
[[ -e "$work/reports/${temporaries[2]}" ]] || fail "another host's temporary was removed"

# Resubmitted while shard 3 runs: shards 1 and 2, and the new merge waits for shard 3 too.
echo "g.wav" >"$dir/in/g.wav"
rm "$STAND_IN_EXIT.1"
(cd / && "$script" resubmit --work "$work") | tee "$dir/resubmit-1"
grep -q "^shard 3: still queued as job ${first_array}_3 " "$dir/resubmit-1" ||
    fail "resubmit did not say that shard 3 still runs"
[[ "$(newest array)" != "$first_array" && "$(awk 'END { print $3 }' <(grep '^array' "$work/jobs"))" == 1,2 ]] ||
    fail "resubmit did not submit shards 1 and 2 alone: $(tail -n 2 "$work/jobs" | tr '\n' ' ')"
second_merge="$(newest merge)"
[[ "$(job_field "$second_merge" Dependency)" == *"afterany:${first_array}_*"* ]] ||
    fail "the second merge does not wait for the first tasks: $(job_field "$second_merge" Dependency)"

# The killed task leaves no report; both merges run all the same, and fail.
scancel --full --signal=KILL "${first_array}_3"
drain
[[ ! -e "$work/reports/shard-3.json" ]] || fail "the killed shard left a report"
for merge in "$first_merge" "$second_merge"; do
    [[ "$(job_field "$merge" JobState) $(job_field "$merge" ExitCode)" == "FAILED 1:0" ]] ||
        fail "merge $merge: $(job_field "$merge" JobState) $(job_field "$merge" ExitCode), expected FAILED 1:0"
done
[[ "$(grep -c '^merge ' "$STAND_IN_LOG")" == 2 ]] || fail "the merges did not both run"
[[ "$(jq -c .shards.missing "$work/report.json" 2>/dev/null)" == '[3]' ]] ||
    fail "report.json does not tell that shard 3 is missing"

# Resubmitted after the kill: shard 3 alone, and this merge succeeds.
rm "$STAND_IN_HOLD.3"
(cd / && "$script" resubmit --work "$work") | tee "$dir/resubmit-2"
drain
third_merge="$(newest merge)"
[[ "$(job_field "$third_merge" JobState) $(job_field "$third_merge" ExitCode)" == "COMPLETED 0:0" ]] ||
    fail "the last merge: $(job_field "$third_merge" JobState) $(job_field "$third_merge" ExitCode)"
renders="$(for shard in 0 1 2 3; do printf '%s ' "$(renders_of "$shard")"; done)"
[[ "$renders" == "1 2 2 2 " ]] || fail "runs per shard $renders, expected 1 2 2 2"
[[ "$(jq -c '[.totals.files, .totals.failed, .shards.missing]' "$work/report.json")" == '[8,0,[]]' ]] ||
    fail "report.json: $(jq -c .totals "$work/report.json")"
for input in "${inputs[@]}"; do
    cmp -s "$dir/in/$input" "$dir/out/$input" || fail "$input was not rendered"
done
left=("$work"/reports/.*.part)
[[ ${#left[@]} == 2 && -e "$work/reports/${temporaries[1]}" && -e "$work/reports/${temporaries[2]}" ]] ||
    fail "temporaries left: ${left[*]##*/}"

# Nothing failed: nothing is submitted.
jobs_before="$(cat "$work/jobs")"
(cd / && "$script" resubmit --work "$work") | tee "$dir/resubmit-3"
grep -q "nothing resubmitted" "$dir/resubmit-3" || fail "resubmit did not say that nothing failed"
[[ "$(cat "$work/jobs")" == "$jobs_before" && -z "$(squeue -h)" ]] || fail "resubmit submitted jobs"
[[ "$("$script" status --work "$work" | grep -c ': done$')" == 4 ]] || fail "status does not show 4 done shards"

if ((failures)); then
    for log in "$work"/logs/*.log; do
        echo "--- $log"
        cat "$log"
    done
    echo "$failures failure(s)"
    exit 1
fi
passed=1
echo "cluster-render.sh: submit, a killed task, resubmits and merges on a local cluster in $((SECONDS - started)) s"
