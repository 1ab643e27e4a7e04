# shellcheck shell=bash
# A one-node Slurm cluster on this machine, for tests. Source this file, then:
#   slurm_cluster_start DIR   makes a new cluster in DIR (munge key, slurm.conf, state, spool,
#                             logs, pid files), starts munged, slurmctld and slurmd, exports
#                             SLURM_CONF so that sbatch, squeue, scontrol and scancel use it, and
#                             waits until the node is idle (SLURM_CLUSTER_TIMEOUT seconds, 60 by
#                             default); on failure it prints the daemons' logs and stops them
#   slurm_wait_queue_empty SECONDS
#                             waits until nothing is queued; returns 1, printing the queue, when
#                             something still is after SECONDS
#   slurm_cluster_stop DIR    cancels the jobs still queued, stops the daemons by their pids and
#                             waits for them (then kills them); safe to call twice or from a trap
# The node is `hostname -s` on 127.0.0.1 with `nproc` CPUs in the default partition "batch"; the
# ports are ones that were free at start; the daemons run as the current user; no accounting.
# Needs the packages munge, slurmctld, slurmd and slurm-client. The functions leave the calling
# shell's options alone and work under set -euo pipefail.

# Prints COUNT distinct TCP ports that nothing on this machine uses, below the ephemeral range.
_slurm_free_ports() {
    local count="$1" used=" " table address port tries=0
    for table in /proc/net/tcp /proc/net/tcp6; do
        [[ -r "$table" ]] || continue
        while read -r _ address _; do
            if [[ "$address" =~ :([0-9A-F]+)$ ]]; then
                used+="$((16#${BASH_REMATCH[1]})) "
            fi
        done <"$table"
    done
    while ((count > 0 && tries++ < 1000)); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 12000))
        [[ "$used" == *" $port "* ]] && continue
        used+="$port "
        echo "$port"
        count=$((count - 1))
    done
    ((count == 0))
}

# True while PID is a live process (not a zombie: nothing here reaps daemons at once) named NAME.
_slurm_alive() {
    local pid="$1" name="$2" stat
    [[ "$pid" =~ ^[0-9]+$ ]] || return 1
    stat="$(cat "/proc/$pid/stat" 2>/dev/null)" || return 1
    [[ "$stat" == "$pid (${name:0:15}) "* ]] || return 1
    stat="${stat#*) }"
    [[ "${stat:0:1}" != Z ]]
}

# Prints the pid in FILE once a live NAME has it: FILE NAME SECONDS
_slurm_wait_pid_file() {
    local file="$1" name="$2" tenths=$(($3 * 10)) pid
    while ((tenths-- > 0)); do
        pid="$(cat "$file" 2>/dev/null)" || pid=""
        if _slurm_alive "$pid" "$name"; then
            echo "$pid"
            return 0
        fi
        sleep 0.1
    done
    return 1
}

# Starts a daemon that forks and writes FILE, and records its pid: DIR NAME PIDFILE COMMAND...
_slurm_start_daemon() {
    local dir="$1" name="$2" file="$3" pid
    shift 3
    rm -f "$file"
    "$@" || return 1
    pid="$(_slurm_wait_pid_file "$file" "$name" 20)" || return 1
    echo "$pid" >"$dir/pids/$name"
}

_slurm_start_failed() {
    local dir="$1" log
    echo "slurm_cluster_start: $2" >&2
    for log in "$dir"/log/*.log; do
        [[ -f "$log" ]] || continue
        echo "--- $log" >&2
        tail -n 40 "$log" >&2
    done
    slurm_cluster_stop "$dir"
    return 1
}

slurm_cluster_start() {
    if [[ $# -ne 1 || -z "$1" ]]; then
        echo "usage: slurm_cluster_start DIR" >&2
        return 2
    fi
    local dir node user cpus ports name state="" tries timeout="${SLURM_CLUSTER_TIMEOUT:-60}"
    mkdir -p "$1" && dir="$(cd "$1" && pwd)" || return 1
    # slurm.conf takes no quoting, and a Unix socket's path is at most 107 bytes
    if [[ "$dir" =~ [[:space:]#=] ]]; then
        echo "slurm_cluster_start: $dir: the folder's path may hold no blank, '#' or '='" >&2
        return 1
    fi
    for name in slurmd slurmctld munged; do
        if _slurm_alive "$(cat "$dir/pids/$name" 2>/dev/null)" "$name"; then
            echo "slurm_cluster_start: $dir already has a running cluster; stop it first" >&2
            return 1
        fi
    done
    node="$(hostname -s)" && user="$(id -un)" && cpus="$(nproc)" || return 1
    # slurmd's step sockets: SPOOL/NODE_JOB.STEP
    if ((${#dir} + ${#node} > 107 - 29)); then
        echo "slurm_cluster_start: $dir: the folder's path is too long for the daemons' sockets" >&2
        return 1
    fi
    ports="$(_slurm_free_ports 2)" || { echo "slurm_cluster_start: no free TCP ports" >&2; return 1; }
    rm -rf "$dir/state" "$dir/spool" "$dir/log" "$dir/run" "$dir/pids" "$dir/munge" || return 1
    mkdir -p "$dir/state" "$dir/spool" "$dir/log" "$dir/run" "$dir/pids" "$dir/munge" || return 1
    # munged wants its socket's folder open to all and writable by its owner only
    chmod 0755 "$dir/munge" && mungekey --create --keyfile="$dir/munge/munge.key" || return 1

    # proctrack/linuxproc and task/none: with the cgroup plugins slurmd starts and the node looks
    # idle, but here every job fails to launch (slurmstepd finds no freezer hierarchy) and is
    # still reported COMPLETED, and the node is drained. batch_sched_delay=0: by default batch
    # jobs start only on every third second, which short test jobs mostly waited for.
    cat >"$dir/slurm.conf" <<EOF || return 1
ClusterName=local
SlurmctldHost=$node(127.0.0.1)
SlurmctldPort=${ports%$'\n'*}
SlurmdPort=${ports#*$'\n'}
SlurmUser=$user
SlurmdUser=$user
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/munge.socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
SchedulerParameters=batch_sched_delay=0
MpiDefault=none
ReturnToService=2
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=batch Nodes=$node Default=YES MaxTime=INFINITE State=UP
EOF
    export SLURM_CONF="$dir/slurm.conf"

    # --force: munged also wants every folder above its socket open to all (mktemp -d's are not)
    _slurm_start_daemon "$dir" munged "$dir/munge/munged.pid" \
        munged --force --socket="$dir/munge/munge.socket" --key-file="$dir/munge/munge.key" \
        --pid-file="$dir/munge/munged.pid" --log-file="$dir/log/munged.log" \
        --seed-file="$dir/munge/munged.seed" ||
        { _slurm_start_failed "$dir" "munged did not start"; return 1; }
    _slurm_start_daemon "$dir" slurmctld "$dir/run/slurmctld.pid" slurmctld -f "$SLURM_CONF" ||
        { _slurm_start_failed "$dir" "slurmctld did not start"; return 1; }
    _slurm_start_daemon "$dir" slurmd "$dir/run/slurmd.pid" slurmd -f "$SLURM_CONF" -N "$node" ||
        { _slurm_start_failed "$dir" "slurmd did not start"; return 1; }

    for ((tries = 0; tries < timeout * 5; tries++)); do
        state="$(sinfo -h -n "$node" -o %T 2>/dev/null)" || state=""
        [[ "$state" == idle ]] && return 0
        for name in munged slurmctld slurmd; do
            if ! _slurm_alive "$(cat "$dir/pids/$name")" "$name"; then
                _slurm_start_failed "$dir" "$name stopped"
                return 1
            fi
        done
        sleep 0.2
    done
    _slurm_start_failed "$dir" "node $node is not idle after ${timeout}s (state: ${state:-none})"
}

# Stops one daemon: DIR NAME SECONDS. TERM, then KILL when it outlives the wait.
_slurm_stop_daemon() {
    local file="$1/pids/$2" name="$2" tenths=$(($3 * 10)) pid
    pid="$(cat "$file" 2>/dev/null)" || return 0
    if _slurm_alive "$pid" "$name"; then
        kill -TERM "$pid" 2>/dev/null || true
        while ((tenths-- > 0)) && _slurm_alive "$pid" "$name"; do sleep 0.1; done
        if _slurm_alive "$pid" "$name"; then
            echo "slurm_cluster_stop: $name ($pid) did not stop within $3s; killing it" >&2
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$file"
}

slurm_cluster_stop() {
    if [[ $# -ne 1 || -z "$1" ]]; then
        echo "usage: slurm_cluster_stop DIR" >&2
        return 2
    fi
    local dir="$1" conf="$1/slurm.conf" jobs tenths
    [[ -d "$dir/pids" ]] || return 0
    # A job's processes outlive slurmd: cancel the jobs while the controller still answers.
    if _slurm_alive "$(cat "$dir/pids/slurmctld" 2>/dev/null)" slurmctld; then
        for ((tenths = 0; tenths < 150; tenths++)); do
            jobs="$(SLURM_CONF="$conf" squeue -h -o %A 2>/dev/null)" || break
            [[ -z "$jobs" ]] && break
            # shellcheck disable=SC2086 # a job id a word
            ((tenths % 20 == 0)) && SLURM_CONF="$conf" scancel --full --signal=KILL $jobs 2>/dev/null
            sleep 0.1
        done
    fi
    _slurm_stop_daemon "$dir" slurmd 20
    _slurm_stop_daemon "$dir" slurmctld 20
    _slurm_stop_daemon "$dir" munged 10
    if [[ "${SLURM_CONF:-}" -ef "$conf" ]]; then
        unset SLURM_CONF
    fi
    return 0
}

slurm_wait_queue_empty() {
    local deadline=$((SECONDS + $1))
    while [[ -n "$(squeue -h -o %i)" ]]; do
        if ((SECONDS >= deadline)); then
            echo "jobs still queued after $1 s:" >&2
            squeue >&2
            return 1
        fi
        sleep 0.05
    done
}
