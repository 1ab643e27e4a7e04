#!/usr/bin/env bash
# Renders a quillon-voice batch on a Slurm cluster: one array task a shard, then a merge of the
# shards' reports.
#
#   cluster-render.sh submit --work DIR --tasks N [--partition P] [--time LIMIT]
#                            [--jobs-per-node J] [--renderer PATH] -- RENDER_ARGS...
#   cluster-render.sh resubmit --work DIR
#   cluster-render.sh status --work DIR
#
# DIR, on a file system that the nodes share, keeps the batch's settings, its job script, the
# task logs (logs/), a report per shard (reports/shard-K.json) and the merged report.json.
# Each task runs RENDERER RENDER_ARGS... --shard K/N --skip-existing --jobs J --json -q and
# keeps its report only when the renderer exited with 0 or 1 and printed a whole report; J is
# also the number of CPUs the task asks for. The merge runs after all tasks, however they ended,
# and keeps report.json on the same terms.
# resubmit runs again the shards with no report or a failed file, except those still queued,
# and a new merge. Relative paths in RENDER_ARGS are taken from the folder submit ran in.
# Needs sbatch and squeue (slurm-client), and jq here and on the nodes. Exit status: 0 done,
# 1 failed, 2 usage.
set -euo pipefail

me="cluster-render.sh"

usage() {
    [[ $# -gt 0 ]] && echo "$me: $*" >&2
    cat >&2 <<EOF
usage: $me submit --work DIR --tasks N [--partition P] [--time LIMIT] [--jobs-per-node J]
                         [--renderer PATH] -- RENDER_ARGS...
       $me resubmit --work DIR
       $me status --work DIR
EOF
    exit 2
}

help() {
    sed -n '2,/^set -euo/{/^set -euo/d; s/^# \{0,1\}//; p}' "$0"
    exit 0
}

fail() {
    echo "$me: $*" >&2
    exit 1
}

positive() { [[ "$1" =~ ^[1-9][0-9]*$ ]]; }

# Writes the job script that the tasks and the merge run: job.sh task|merge.
write_job_script() {
    local script="$work/job.sh" temporary
    temporary="$work/.job.sh.$(hostname -s).$$"
    {
        echo '#!/usr/bin/env bash'
        echo "# Written by $me: one shard (job.sh task, in a Slurm array) or the merge (job.sh merge)."
        echo 'set -euo pipefail'
        printf 'work=%q\n' "$work"
        cat <<'EOF'
source "$work/settings.sh"
host="$(hostname -s)"

# Removes the temporaries in FOLDER that jobs on this host left behind when they died. kill -0
# also fails on another user's live process, hence /proc.
remove_stale_temporaries() {
    local part pid
    for part in "$1"/.*."$host".*.part; do
        [[ -e "$part" ]] || continue
        pid="${part%.part}"
        pid="${pid##*.}"
        [[ "$pid" =~ ^[0-9]+$ ]] || continue
        kill -0 "$pid" 2>/dev/null || [[ -e "/proc/$pid" ]] || rm -f "$part"
    done
}

# Runs COMMAND... with its output in a temporary that becomes TARGET when the command exited with
# 0 or 1 (the report is whole then); exits with the command's status.
run_into() {
    local target="$1" status=0
    shift
    part="$(dirname "$target")/.$(basename "$target").$host.$$.part"
    trap 'rm -f "$part"' EXIT
    trap 'exit 129' HUP
    trap 'exit 130' INT
    trap 'exit 143' TERM
    "$@" >"$part" || status=$?
    # Status 1 also ends runs that could not start (an unreadable list, a damaged report): only a
    # whole report is kept.
    if ((status == 0 || status == 1)) && jq -e .totals "$part" >/dev/null 2>&1; then
        mv -f "$part" "$target"
    elif ((status == 0)); then
        status=1
    fi
    exit "$status"
}

case "${1:-}" in
task)
    shard="${SLURM_ARRAY_TASK_ID:?job.sh task runs as a Slurm array task}"
    remove_stale_temporaries "$work/reports"
    # A report from an earlier run of this shard must not outlive a failed run.
    rm -f "$work/reports/shard-$shard.json"
    run_into "$work/reports/shard-$shard.json" "$renderer" "${render_args[@]}" \
        --shard "$shard/$tasks" --skip-existing --jobs "$jobs_per_node" --json -q
    ;;
merge)
    remove_stale_temporaries "$work"
    rm -f "$work/report.json"
    reports=()
    for ((shard = 0; shard < tasks; shard++)); do
        if [[ -f "$work/reports/shard-$shard.json" ]]; then
            reports+=("$work/reports/shard-$shard.json")
        fi
    done
    if ((${#reports[@]} == 0)); then
        echo "no shard left a report in $work/reports" >&2
        exit 1
    fi
    run_into "$work/report.json" "$renderer" --merge-reports "${reports[@]}"
    ;;
*)
    echo "usage: job.sh task|merge" >&2
    exit 2
    ;;
esac
EOF
    } >"$temporary"
    chmod +x "$temporary"
    mv -f "$temporary" "$script"
}

# Submits the tasks SHARDS (an --array list) and a merge after them and after the jobs DEPENDS
# (colon-separated, may be empty); records both in DIR/jobs. Sets array_id and merge_id.
submit_jobs() {
    local shards="$1" depends="$2" output options=(--parsable --chdir="$submit_dir")
    [[ -n "$partition" ]] && options+=(--partition="$partition")
    [[ -n "$time_limit" ]] && options+=(--time="$time_limit")
    output="$(sbatch "${options[@]}" --array="$shards" --cpus-per-task="$jobs_per_node" \
        --job-name=quillon-voice --output="$work/logs/task-%A_%a.log" \
        "$work/job.sh" task)" || fail "sbatch did not take the tasks"
    array_id="${output%%;*}"
    [[ "$array_id" =~ ^[0-9]+$ ]] || fail "sbatch answered no job id for the tasks: $output"
    output="$(sbatch "${options[@]}" --dependency="afterany:$array_id${depends:+:$depends}" \
        --job-name=quillon-voice-merge --output="$work/logs/merge-%j.log" \
        "$work/job.sh" merge)" || {
        scancel "$array_id" 2>/dev/null || true
        fail "sbatch did not take the merge; the tasks (job $array_id) were cancelled"
    }
    merge_id="${output%%;*}"
    [[ "$merge_id" =~ ^[0-9]+$ ]] || fail "sbatch answered no job id for the merge: $output"
    printf 'array %s %s\nmerge %s\n' "$array_id" "$shards" "$merge_id" >>"$work/jobs"
}

# Reads --work DIR (and nothing else) for resubmit and status, and the batch's settings.
load_batch() {
    local dir=""
    while [[ $# -gt 0 ]]; do
        case "$1" in
        --work) [[ $# -ge 2 ]] || usage "--work needs a folder"; dir="$2"; shift 2 ;;
        --work=*) dir="${1#*=}"; shift ;;
        *) usage "unknown argument: $1" ;;
        esac
    done
    [[ -n "$dir" ]] || usage "--work DIR is missing"
    [[ -f "$dir/settings.sh" && -f "$dir/jobs" ]] || usage "$dir holds no submitted batch"
    work="$(cd "$dir" && pwd)"
    # shellcheck source=/dev/null # written by submit
    source "$work/settings.sh"
    command -v jq >/dev/null || fail "jq is missing (Debian package jq)"
}

# Sets queued[K] to the job (ARRAY_TASK) of each shard still pending or running, and
# queued_jobs to the recorded jobs still in the queue (colon-separated).
find_queued() {
    local kind id _ listing array task state
    local -A recorded=()
    queued=()
    queued_jobs=""
    while read -r kind id _; do
        if [[ "$kind" == array || "$kind" == merge ]]; then
            recorded[$id]="$kind"
        fi
    done <"$work/jobs"
    listing="$(squeue -h -r -o '%F %K %T')" || fail "squeue failed: cannot tell which shards still run"
    while read -r array task state; do
        [[ -n "$array" && -n "${recorded[$array]:-}" ]] || continue
        [[ ":$queued_jobs:" == *":$array:"* ]] || queued_jobs+="${queued_jobs:+:}$array"
        if [[ "${recorded[$array]}" == array && "$task" =~ ^[0-9]+$ ]]; then
            queued[task]="${array}_$task ($state)"
        fi
    done <<<"$listing"
}

# Prints why shard K needs another run, or nothing when its report is whole and nothing failed.
shard_problem() {
    local report="$work/reports/shard-$1.json" failed
    [[ -f "$report" ]] || { echo "no report"; return; }
    failed="$(jq '.files | map(select(.ok == false)) | length' "$report" 2>/dev/null)" || failed=""
    if [[ ! "$failed" =~ ^[0-9]+$ ]]; then
        echo "unreadable report"
    elif ((failed > 0)); then
        echo "$failed failed file(s)"
    fi
}

submit() {
    local dir="" renderer_name="quillon-voice"
    tasks="" partition="" time_limit="" jobs_per_node=1
    while [[ $# -gt 0 ]]; do
        case "$1" in
        --) shift; break ;;
        --work | --tasks | --partition | --time | --jobs-per-node | --renderer)
            [[ $# -ge 2 ]] || usage "$1 needs a value"
            set -- "$1=$2" "${@:3}"
            continue ;;
        --work=*) dir="${1#*=}" ;;
        --tasks=*) tasks="${1#*=}" ;;
        --partition=*) partition="${1#*=}" ;;
        --time=*) time_limit="${1#*=}" ;;
        --jobs-per-node=*) jobs_per_node="${1#*=}" ;;
        --renderer=*) renderer_name="${1#*=}" ;;
        *) usage "unknown argument: $1 (the renderer's arguments go after --)" ;;
        esac
        shift
    done
    render_args=("$@")
    [[ -n "$dir" ]] || usage "--work DIR is missing"
    # sbatch reads % and \ in --output as patterns
    [[ "$dir" == /* ]] || dir="$PWD/$dir"
    [[ "$dir" != *[%\\]* ]] || usage "$dir: the folder's path may hold no % or \\"
    positive "$tasks" || usage "--tasks takes a whole number above 0, not '$tasks'"
    positive "$jobs_per_node" || usage "--jobs-per-node takes a whole number above 0, not '$jobs_per_node'"
    ((${#render_args[@]})) || usage "nothing to render: give the renderer's arguments after --"
    local arg i
    for arg in "${render_args[@]}"; do
        case "$arg" in
        --shard | --shard=* | -j | -j* | --jobs | --jobs=* | --merge-reports)
            usage "$arg: $me sets the renderer's --shard and --jobs itself" ;;
        - | --inputs=-)
            usage "$arg: the tasks have no standard input; give the inputs or a list file" ;;
        esac
    done
    for ((i = 1; i < ${#render_args[@]}; i++)); do
        [[ "${render_args[i - 1]}" != --inputs || "${render_args[i]}" != - ]] ||
            usage "--inputs -: the tasks have no standard input; give a list file"
    done
    renderer="$(command -v -- "$renderer_name")" || usage "no renderer '$renderer_name' found"
    [[ -f "$renderer" && -x "$renderer" ]] || usage "$renderer is not an executable file"
    renderer="$(cd "$(dirname "$renderer")" && pwd)/$(basename "$renderer")"
    [[ ! -f "$dir/jobs" ]] || usage "$dir already holds a submitted batch: resubmit it, or use another folder"
    mkdir -p "$dir/reports" "$dir/logs" || fail "cannot make $dir"
    work="$(cd "$dir" && pwd)"
    submit_dir="$(pwd)"

    {
        echo "# Written by $me submit; read by the batch's jobs and by resubmit."
        printf 'tasks=%q\n' "$tasks"
        printf 'partition=%q\n' "$partition"
        printf 'time_limit=%q\n' "$time_limit"
        printf 'jobs_per_node=%q\n' "$jobs_per_node"
        printf 'renderer=%q\n' "$renderer"
        printf 'submit_dir=%q\n' "$submit_dir"
        printf 'render_args=('
        printf ' %q' "${render_args[@]}"
        printf ' )\n'
    } >"$work/settings.sh"
    write_job_script

    submit_jobs "0-$((tasks - 1))" ""
    echo "tasks:  job $array_id, shards 0-$((tasks - 1)) of $tasks"
    echo "merge:  job $merge_id, after the tasks"
    echo "report: $work/report.json (logs in $work/logs)"
}

resubmit() {
    load_batch "$@"
    find_queued
    local shard problem again=()
    for ((shard = 0; shard < tasks; shard++)); do
        if [[ -n "${queued[$shard]:-}" ]]; then
            echo "shard $shard: still queued as job ${queued[$shard]}, not resubmitted"
            continue
        fi
        problem="$(shard_problem "$shard")"
        if [[ -n "$problem" ]]; then
            echo "shard $shard: $problem"
            again+=("$shard")
        fi
    done
    if ((${#again[@]} == 0)); then
        echo "no shard failed: nothing resubmitted"
        return 0
    fi
    local shards
    shards="$(IFS=,; echo "${again[*]}")"
    # The new merge also waits for the jobs still queued, earlier merges included, so that it
    # is the last to write report.json.
    submit_jobs "$shards" "$queued_jobs"
    echo "tasks:  job $array_id, shards $shards"
    echo "merge:  job $merge_id, after the tasks${queued_jobs:+ and jobs ${queued_jobs//:/, }}"
    echo "report: $work/report.json"
}

status() {
    load_batch "$@"
    find_queued
    local shard problem
    for ((shard = 0; shard < tasks; shard++)); do
        if [[ -n "${queued[$shard]:-}" ]]; then
            echo "shard $shard: queued as job ${queued[$shard]}"
        else
            problem="$(shard_problem "$shard")"
            echo "shard $shard: ${problem:-done}"
        fi
    done
    if [[ -f "$work/report.json" ]]; then
        echo "report: $work/report.json"
    else
        echo "report: none yet"
    fi
}

command="${1:-}"
[[ $# -gt 0 ]] && shift
case "$command" in
submit) submit "$@" ;;
resubmit) resubmit "$@" ;;
status) status "$@" ;;
-h | --help) help ;;
"") usage "no command given" ;;
*) usage "unknown command: $command" ;;
esac
