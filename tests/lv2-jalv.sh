#!/usr/bin/env bash
# Runs the LV2 plug-ins in a host we did not write: jalv on a JACK server with its dummy driver, both
# started here and stopped on exit whatever happens. Each plug-in gets its controls set, a metronome
# at its inputs and a recorder at its outputs for a few seconds; then jalv is asked to quit.
# Then jalv's window (on a virtual display) loads a saved state, and then the factory preset
# "Podcast Standard", and the last value the plug-in tells it of each parameter is checked: right
# after loading, the values that the state left unchanged come too.
# Both plug-ins of the bundle run: the stereo one and the mono one.
# Usage: lv2-jalv.sh BUNDLE URI MONO_URI STATE (a state as the processor saves it)
set -u
bundle="$(cd "$1" && pwd)" || exit 1
uri="$2"
mono_uri="$3"
state_file="$4"
for tool in jackd jack_wait jack_lsp jack_connect jack_metro jack_rec jalv jalv.gtk3 xvfb-run python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (packages jackd2, jalv)"; exit 1; }
done

work="$(mktemp -d)"
export JACK_DEFAULT_SERVER="quillon-test-$$"
client="quillon-$$"
clients=()
jackd_pid=""
stop() { # pids...: ask them to quit, then make sure
    for pid in "$@"; do kill "$pid" 2>/dev/null; done
    for _ in $(seq 30); do
        alive=0
        for pid in "$@"; do kill -0 "$pid" 2>/dev/null && alive=1; done
        ((alive)) || break
        sleep 0.1
    done
    for pid in "$@"; do kill -KILL "$pid" 2>/dev/null; done
}
cleanup() {
    exec 3>&- 2>/dev/null
    # The clients first, then the server, so that it can release its shared memory.
    stop "${clients[@]}"
    [[ -n "$jackd_pid" ]] && stop "$jackd_pid"
    wait 2>/dev/null
    rm -rf "$work" /dev/shm/jack_"$JACK_DEFAULT_SERVER"_* /dev/shm/jack_sem.*_"$JACK_DEFAULT_SERVER"_*
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
show() { echo "--- $1"; cat "$2"; }

jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jackd_pid=$!
if ! jack_wait -w -t 10 >/dev/null 2>&1; then
    show jackd "$work/jackd.log"
    echo "FAIL: the JACK server did not start"
    exit 1
fi

# Runs one of the bundle's plug-ins in jalv: PLUGIN_URI CHANNELS. jalv reads commands from its
# standard input and quits when it closes; nothing else may hold the fifo open (hence 3>&- below).
# It prints through a pipe, so its log is complete once it has quit.
run_in_jalv() {
    local plugin="$1" channels="$2" name="$client-$2" log="$work/jalv-$2.log" fifo="$work/commands-$2"
    local inputs=() outputs=() i
    for ((i = 1; i <= channels; i++)); do
        inputs+=("$name:audio_in_$i")
        outputs+=("$name:audio_out_$i")
    done
    mkfifo "$fifo"
    LV2_PATH="$(dirname "$bundle")" jalv -n "$name" -x "${control_args[@]}" "$plugin" <"$fifo" >"$log" 2>&1 &
    local jalv_pid=$!
    clients+=("$jalv_pid")
    exec 3>"$fifo"

    local ports=""
    for _ in $(seq 100); do
        ports="$(jack_lsp "$name" 2>/dev/null 3>&-)"
        [[ "$ports" == *"${outputs[-1]}"* ]] && break
        kill -0 "$jalv_pid" 2>/dev/null || break
        sleep 0.1
    done
    if [[ "$ports" != *"${outputs[-1]}"* ]]; then
        show jalv "$log"
        fail "jalv did not bring up the ports of $plugin"
        exec 3>&-
        return
    fi
    local audio
    audio="$(grep -c ":audio_" <<<"$ports")"
    ((audio == 2 * channels)) || fail "$plugin has $audio audio ports in JACK, expected $((2 * channels))"
    echo "jalv runs $plugin: $(tr '\n' ' ' <<<"$ports")"

    # The latency port reaches JACK once the plug-in has run.
    local latency=""
    for _ in $(seq 50); do
        latency="$(jack_lsp -l "${inputs[0]}")"
        grep -q "capture latency = \[ 1024 1024 \]" <<<"$latency" && break
        sleep 0.1
    done
    grep -q "capture latency = \[ 1024 1024 \]" <<<"$latency" ||
        fail "JACK does not see 1024 samples of latency from $plugin: $latency"

    for i in "${inputs[@]}"; do
        jack_connect "metro-$$:240_bpm" "$i" || fail "could not connect the metronome to $i"
    done
    timeout 20 jack_rec -f "$work/out-$channels.wav" -d 3 "${outputs[@]}" >/dev/null 2>&1 3>&- ||
        fail "recording the output of $plugin failed"
    local audible
    audible="$(tail -c +45 "$work/out-$channels.wav" 2>/dev/null | tr -d '\0' | wc -c)"
    ((audible > 1000)) || fail "the output of $plugin is silent"

    kill -0 "$jalv_pid" 2>/dev/null || fail "jalv stopped by itself"
    exec 3>&- # end of commands: jalv quits
    for _ in $(seq 100); do kill -0 "$jalv_pid" 2>/dev/null || break; sleep 0.1; done
    if kill -0 "$jalv_pid" 2>/dev/null; then
        fail "jalv did not quit"
    else
        wait "$jalv_pid"
        local status=$?
        ((status == 0)) || fail "jalv exited with status $status"
    fi

    for c in "${controls[@]}"; do
        grep -q "^${c%%=*} = " "$log" || fail "jalv did not set ${c%%=*}"
    done
    if grep -Eiq "error|warning|zombi|JUCE Assertion" "$log"; then
        fail "jalv complained"
    fi
    show "jalv with $plugin" "$log"
}

controls=(echo=40 noise=30 clarity=50 deess=20 punch=60 leveler=1 out=-3)
control_args=()
for c in "${controls[@]}"; do control_args+=(-c "$c"); done
jack_metro -b 240 -n "metro-$$" >/dev/null 2>&1 &
clients+=($!)
for _ in $(seq 50); do jack_lsp "metro-$$" 2>/dev/null | grep -q . && break; sleep 0.1; done
run_in_jalv "$uri" 2
run_in_jalv "$mono_uri" 1
kill -0 "$jackd_pid" 2>/dev/null || fail "the JACK server stopped"

# The saved state as an LV2 host keeps it: the framework's own base64 (the length, a dot, then
# 6-bit groups taken from the lowest bit up) under the wrapper's state key.
mkdir "$work/state"
encoded="$(python3 - "$state_file" <<'PYTHON'
import sys
data = open(sys.argv[1], "rb").read()
alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
bits = int.from_bytes(data, "little")
print(f"{len(data)}." + "".join(alphabet[(bits >> (6 * i)) & 63] for i in range((len(data) * 8 + 5) // 6)))
PYTHON
)"
cat >"$work/state/state.ttl" <<TURTLE
@prefix lv2: <http://lv2plug.in/ns/lv2core#> .
@prefix pset: <http://lv2plug.in/ns/ext/presets#> .
@prefix state: <http://lv2plug.in/ns/ext/state#> .
<> a pset:Preset ;
    lv2:appliesTo <$uri> ;
    state:state [ <$uri:StateString> "$encoded" ] .
TURTLE
# jalv's window with ARGS: the last value the plug-in tells it of each parameter must be EXPECTED.
window_hears() { # WHAT EXPECTED ARGS...
    local what="$1" expected="$2" heard="" window_pid
    shift 2
    LV2_PATH="$(dirname "$bundle")" timeout 30 xvfb-run -a stdbuf -oL \
        jalv.gtk3 -n "$client-window" -g -d "$@" >"$work/window.log" 2>&1 3>&- &
    window_pid=$!
    clients+=("$window_pid")
    for _ in $(seq 100); do
        heard="$(awk '/patch:property/ { p = $2 } /patch:value/ { last[p] = $2 } END { for (p in last) print p, last[p] }' \
            "$work/window.log" | sed -E "s|<$uri:([a-z]+)>|\1|; s|\"([^\"]*)\"\\^\\^xsd:float|\1|" | sort)"
        [[ "$heard" == "$expected" ]] && break
        kill -0 "$window_pid" 2>/dev/null || break
        sleep 0.1
    done
    stop "$window_pid"
    if [[ "$heard" == "$expected" ]]; then
        echo "jalv's window heard every value of $what: $(tr '\n' ',' <<<"$heard")"
    else
        show "jalv's window" "$work/window.log"
        fail "jalv's window heard '$heard' after loading $what, expected '$expected'"
    fi
}
window_hears "the saved state" "clarity 45.0
deess 30.0
echo 80.0
leveler 0.0
noise 40.0
out -4.5
power 1.0
punch 40.0" -l "$work/state"
# A factory preset sets the control ports, as the window's preset menu sets the parameters.
window_hears "the preset Podcast Standard" "clarity 45.0
deess 30.0
echo 35.0
leveler 1.0
noise 40.0
out 0.0
power 1.0
punch 40.0" --preset "$uri/presets/podcast-standard" "$uri"

if ((failures)); then
    show jackd "$work/jackd.log"
    echo "$failures failure(s)"
    exit 1
fi
echo "jalv ran both plug-ins for 3 s each with their controls set, their output audible, and quit cleanly"
