# A PipeWire of the tests' own, sourced by the live tests: a headless daemon with a dummy driver at a
# quantum of 1024 and no session manager, in scratch home, configuration and runtime folders, and
# a player and a two-channel recorder linked by hand. Everything started is stopped on exit.
# The caller sets `work` (a scratch folder) and `here` (its own folder) before sourcing, and may
# set `extra_objects`.
for tool in pipewire pw-cli pw-link pw-cat pw-dump jq sox soxi /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (packages pipewire, pipewire-bin, jq, sox)"; exit 1; }
done

pids=()
cleanup() { # in order, each given a few seconds to quit
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && timeout 5 tail --pid="$pid" -f /dev/null
        kill -KILL "$pid" 2>/dev/null
    done
    wait 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/../fail-with-logs.sh"

export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$HOME" "$XDG_CONFIG_HOME/pipewire"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset PIPEWIRE_REMOTE PIPEWIRE_CONFIG_DIR

start_pipewire() {
    cat >"$work/daemon.conf" <<EOF
context.properties = {
    core.daemon = true
    core.name   = pipewire-0
    support.dbus = false
    default.clock.rate        = 48000
    default.clock.quantum     = 1024
    default.clock.min-quantum = 1024
    default.clock.max-quantum = 1024
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-access }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = spa-node-factory
        args = { factory.name = support.node.driver  node.name = Dummy-Driver  priority.driver = 20000 }
    }
    ${extra_objects:-}
]
EOF
    pipewire -c "$work/daemon.conf" >"$work/daemon.log" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do [[ -S "$XDG_RUNTIME_DIR/pipewire-0" ]] && return 0; sleep 0.1; done
    fail "PipeWire did not start"
}

# A mono sink of null devices whose monitor can be recorded: NAME.
null_sink() {
    echo "{ factory = adapter
        args = {
            factory.name = support.null-audio-sink  node.name = $1  media.class = Audio/Sink
            audio.position = [ MONO ]  adapter.auto-port-config = { mode = dsp  monitor = true  position = preserve }
        }
    }"
}

node_id() { # NAME: its id once it is there
    local id
    for _ in $(seq 100); do
        id="$(timeout 5 pw-dump 2>/dev/null | jq -r --arg name "$1" \
            '.[] | select(.type == "PipeWire:Interface:Node" and .info.props["node.name"] == $name) | .id')"
        [[ -n "$id" ]] && { echo "$id"; return 0; }
        sleep 0.1
    done
    return 1
}

# Without a session manager, a stream's ports appear once someone sets them up: NODE DIRECTION
# CHANNELS POSITIONS.
dsp_ports() {
    timeout 5 pw-cli set-param "$1" PortConfig "{ \"direction\": \"$2\", \"mode\": \"dsp\", \"format\": {
        \"mediaType\": \"audio\", \"mediaSubtype\": \"raw\", \"format\": \"F32P\", \"rate\": 48000,
        \"channels\": $3, \"position\": [ $4 ] } }" >/dev/null || fail "could not set up the ports of node $1"
}

link() { timeout 5 pw-link "$1" "$2" || fail "could not link $1 to $2"; }

# What the live recording is checked against: the demo recording after 10 s of digital silence,
# long enough for every stage of the plug-in to settle to the same state whenever it started, and
# 1 s after it, so that the player's last, partial block holds none of it ($work/played.wav); the
# renderer's output of it ($work/rendered.wav); and the latency the mono plug-in reports
# (`latency`): prepare_reference DEMO RENDERER LATENCY-PROGRAM [RENDERER OPTIONS...]
prepare_reference() {
    local demo="$1" renderer="$2" latency_program="$3"
    shift 3
    sox -n -r 48000 -c 1 -e floating-point -b 32 "$work/silence.wav" trim 0 10
    sox "$work/silence.wav" "$demo" -r 48000 -e floating-point -b 32 "$work/played.wav" pad 0 1 ||
        fail "sox could not make the file to play"
    "$renderer" "$work/played.wav" -o "$work/rendered.wav" --bits 32 "$@" >"$work/renderer.log" 2>&1 ||
        fail "the renderer failed"
    latency="$("$latency_program" https://quillonstudios.example/voice-mono)" || fail "no latency reported"
}

# The recording's plug-in channel against the renderer's output, at the reported latency; fails
# with MESSAGE.
recording_is_renderers_output() {
    /usr/bin/python3 "$here/compare-aligned.py" "$work/played.wav" "$work/recording.wav" "$work/rendered.wav" \
        "$latency"
}
# PLAY (a function that plays played.wav through the graph into recording.wav), then the comparison.
# A machine starved of CPU can drop or garble a block on its way through the graph, so a recording
# that differs is made once more, and only a second one that differs fails (with MESSAGE).
play_and_expect_renderers_output() { # PLAY MESSAGE
    "$1"
    recording_is_renderers_output && return 0
    echo "recording once more: the first differed"
    mv "$work/recording.wav" "$work/recording-first.wav"
    "$1"
    recording_is_renderers_output || fail "$2"
}

# Starts the recorder (quillon-test-recorder, inputs FL and FR) and the player of FILE
# (quillon-test-player, output MONO), their ports set up but not linked.
start_player_and_recorder() {
    pw-record --target 0 -P '{ node.name = quillon-test-recorder }' --rate 48000 --channels 2 \
        --channel-map FL,FR --format f32 "$work/recording.wav" >"$work/recorder.log" 2>&1 &
    recorder_pid=$!
    pids+=($recorder_pid)
    pw-play --target 0 -P '{ node.name = quillon-test-player }' "$1" >"$work/player.log" 2>&1 &
    player_pid=$!
    pids+=($player_pid)
    node_id quillon-test-recorder >/dev/null && node_id quillon-test-player >/dev/null ||
        fail "the player or the recorder did not start"
    dsp_ports quillon-test-player Output 1 '"MONO"'
    dsp_ports quillon-test-recorder Input 2 '"FL", "FR"'
}

# Waits for the player to finish FILE, then stops the recorder.
finish_recording() {
    local seconds
    seconds="$(soxi -D "$1")"
    timeout "$(awk -v s="$seconds" 'BEGIN { print int(s) + 30 }')" tail --pid="$player_pid" -f /dev/null ||
        fail "the player did not finish"
    sleep 0.3
    kill -INT "$recorder_pid"
    timeout 10 tail --pid="$recorder_pid" -f /dev/null || fail "the recorder did not stop"
}
