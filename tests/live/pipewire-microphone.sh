#!/usr/bin/env bash
# The shipped "Quillon Voice" microphone in a PipeWire of its own (headless-pipewire.sh): the
# filter-chain configuration as a user installs it, in a process of its own, fed by a player; the
# recorder takes the player's signal and the microphone's. The renderer cleans the played file
# with "Podcast Standard", and the microphone's output, aligned at the latency the plug-in reports,
# must equal it. Reports the filter-chain's CPU time per block.
# Usage: pipewire-microphone.sh BUNDLE CONFIG RENDERER LATENCY-PROGRAM DEMO
set -u
bundle="$(cd "$1" && pwd)" || exit 1
config="$2"
renderer="$3"
latency_program="$4"
demo="$5"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
work="$(mktemp -d)"
source "$here/headless-pipewire.sh"

# lilv sees the build's bundle and the LV2 vocabularies, nothing installed.
mkdir -p "$work/lv2"
for vocabulary in /usr/lib/lv2/*.lv2; do
    grep -q "lv2:Plugin" "$vocabulary/manifest.ttl" 2>/dev/null || ln -s "$vocabulary" "$work/lv2/"
done
export LV2_PATH="$(dirname "$bundle"):$work/lv2"

start_pipewire
# The filter-chain runs in a process of its own, so that its CPU time is the microphone's alone;
# the shipped file goes into that process's configuration folder unchanged.
mkdir -p "$XDG_CONFIG_HOME/pipewire/filter-chain.conf.d"
cat >"$XDG_CONFIG_HOME/pipewire/filter-chain.conf" <<'EOF'
context.properties = { support.dbus = false }
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
]
EOF
cp "$config" "$XDG_CONFIG_HOME/pipewire/filter-chain.conf.d/"
pipewire -c filter-chain.conf >"$work/filter-chain.log" 2>&1 &
chain_pid=$!
pids+=($chain_pid)
microphone="$(node_id quillon_voice.microphone)" && node_id quillon_voice.capture >/dev/null ||
    fail "the filter-chain made no Quillon Voice microphone"
shown="$(timeout 5 pw-dump | jq -r --argjson id "$microphone" \
    '.[] | select(.id == $id) | .info.props["node.description"] + " / " + .info.props["media.class"]')"
[[ "$shown" == "Quillon Voice / Audio/Source" ]] || fail "the microphone shows as: $shown"
echo "ok: the filter-chain loaded the plug-in with its controls; the microphone shows as $shown"

prepare_reference "$demo" "$renderer" "$latency_program" --preset "Podcast Standard"

cpu_ns() { cat /proc/"$chain_pid"/task/*/schedstat | awk '{ total += $1 } END { printf "%d", total }'; }
play_through_microphone() {
    start_player_and_recorder "$work/played.wav"
    dsp_ports quillon_voice.capture Input 1 '"MONO"'
    dsp_ports quillon_voice.microphone Output 1 '"MONO"'
    sleep 0.5
    local cpu_before started cpu_after ended
    cpu_before="$(cpu_ns)"
    started="$(date +%s%N)"
    link quillon_voice.microphone:capture_MONO quillon-test-recorder:input_FR
    link quillon-test-player:output_MONO quillon-test-recorder:input_FL
    link quillon-test-player:output_MONO quillon_voice.capture:input_MONO
    finish_recording "$work/played.wav"
    cpu_after="$(cpu_ns)"
    ended="$(date +%s%N)"
    kill -0 "$chain_pid" 2>/dev/null || fail "the filter-chain is gone"
    awk -v cpu=$((cpu_after - cpu_before)) -v ns=$((ended - started)) 'BEGIN { blocks = ns / 1e9 * 48000 / 1024
        printf "CPU time per block of 1024 samples (21.3 ms): %.3f ms, over %d blocks (the filter-chain process, all threads)\n",
               cpu / blocks / 1e6, blocks }'
}
play_and_expect_renderers_output play_through_microphone "the microphone's output differs from the renderer's"
echo "ok: the microphone's output, $latency samples late as the plug-in reports, is the renderer's"
