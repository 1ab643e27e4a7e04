#!/usr/bin/env bash
# The Standalone app on PipeWire's JACK layer (pw-jack), under a virtual display, in a PipeWire of
# its own (headless-pipewire.sh) with two sinks of null devices: the app takes its input from the
# first one's monitor and plays into the second, as its saved settings say (JACK, input not muted).
# It must appear as a JACK client with its ports, and what the player sends into the first sink must
# come out of the second as the renderer cleans it (the app's defaults), aligned at the plug-in's
# latency.
# Usage: standalone-jack.sh APP RENDERER LATENCY-PROGRAM DEMO
set -u
app="$1"
renderer="$2"
latency_program="$3"
demo="$4"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
for tool in pw-jack jack_lsp xvfb-run; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (packages pipewire-jack, jackd2, xvfb)"; exit 1; }
done
work="$(mktemp -d)"
source "$here/headless-pipewire.sh"

extra_objects="$(null_sink quillon-test-in) $(null_sink quillon-test-out)"
start_pipewire
mkdir -p "$HOME/.config"
cat >"$HOME/.config/Quillon Voice.settings" <<'EOF'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioInputDeviceName="quillon-test-in" audioOutputDeviceName="quillon-test-out"
                 audioDeviceRate="48000.0" audioDeviceBufSize="1024"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
</PROPERTIES>
EOF
# The app's own process id, so that it is asked to quit (and then the virtual display goes).
xvfb-run -a -s "-screen 0 1280x800x24" bash -c 'echo $$ >"$0"; exec pw-jack "$1"' "$work/app.pid" "$app" \
    >"$work/app.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -s "$work/app.pid" ]] && break; sleep 0.1; done
[[ -s "$work/app.pid" ]] || fail "the app did not start"
pids=("$(cat "$work/app.pid")" "${pids[@]}")

expected="Quillon Voice:in_1 quillon-test-in:monitor_MONO
Quillon Voice:out_1 quillon-test-out:playback_MONO"
for _ in $(seq 100); do
    connections="$(timeout 5 pw-jack jack_lsp -c 2>/dev/null |
        awk '/^Quillon Voice:/ { port = $0; next } /^ / && port { print port, $1; next } { port = "" }' | sort)"
    [[ "$connections" == "$expected" ]] && break
    sleep 0.2
done
[[ "$connections" == "$expected" ]] || fail "the app's JACK ports are not there and connected: ${connections:-none}"
echo "ok: the app is a JACK client, its ports connected to the devices it was given:"
echo "$connections"

prepare_reference "$demo" "$renderer" "$latency_program"

play_through_app() {
    start_player_and_recorder "$work/played.wav"
    link quillon-test-in:monitor_MONO quillon-test-recorder:input_FL
    link quillon-test-out:monitor_MONO quillon-test-recorder:input_FR
    link quillon-test-player:output_MONO quillon-test-in:playback_MONO
    finish_recording "$work/played.wav"
    grep -q "JUCE Assertion failure" "$work/app.log" && fail "the app failed an assertion"
}
play_and_expect_renderers_output play_through_app "what came out of the app is not the renderer's output"
echo "ok: the sound passed through the app, $latency samples late, as the renderer cleans it"
