#!/usr/bin/env bash
# Renders the same recordings with the same settings, and saves the same states, with the renderers
# of two builds (one per framework version), and compares: the bytes of lossless outputs and saved
# states, the decoded samples and tags of Ogg and Opus outputs (their streams carry random serial
# numbers). Prints what differs and exits 1 if anything does.
# Usage: compare-builds.sh RENDERER_A RENDERER_B
set -u
renderer_a="$1"
renderer_b="$2"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
demo="$root/resources/demo/degraded-voice.flac"
for tool in sox sndfile-convert sndfile-metadata-get "$renderer_a" "$renderer_b"; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing"; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

sox "$demo" -c 2 "$work/stereo.wav" remix 1 1 || { echo "FAIL: sox could not make the stereo input"; exit 1; }

# name | input | renderer options (the output's extension names its format)
cases="$(cat <<TABLE
podcast-standard.wav|$demo|--preset "Podcast Standard"
call-rescue-24.flac|$demo|--preset "Call Rescue" --bits 24
radio-punch-float.wav|$work/stereo.wav|--preset "Radio Punch" --bits 32
max-cleanup.aiff|$work/stereo.wav|--preset "Max Cleanup"
podcast-target.flac|$work/stereo.wav|--preset "Podcast Standard" --target podcast
ebu-r128-44k.wav|$demo|--preset "Warm Voice" --target ebu-r128 --rate 44100
streaming.ogg|$work/stereo.wav|--preset "Echoey Room" --target streaming --tag title=Compare
podcast.opus|$demo|--preset "Gentle Touch" --target podcast
denoised.flac|$work/stereo.wav|--preset "Podcast Standard" --denoise=80 --target podcast
denoised-ebu.wav|$demo|--denoise --target ebu-r128
TABLE
)"

# Decoded samples and the tags, for a lossy output (libsndfile's own programs; decoded into AU,
# whose header holds no time, unlike a float WAV's peak chunk).
decoded() {
    sndfile-convert -float32 "$1" "$1.decoded.au" >/dev/null && md5sum <"$1.decoded.au"
    sndfile-metadata-get --str-title --str-artist --str-comment --str-date "$1"
}

while IFS='|' read -r name input options; do
    for side in a b; do
        renderer="renderer_$side"
        mkdir -p "$work/$side"
        eval "\"${!renderer}\" $options --force \"$input\" -o \"$work/$side/$name\"" >"$work/$side/$name.log" 2>&1 ||
            fail "$name: the renderer of build $side failed: $(tail -3 "$work/$side/$name.log")"
    done
    case "$name" in
    *.ogg | *.opus)
        if [[ "$(decoded "$work/a/$name")" == "$(decoded "$work/b/$name")" ]]; then
            echo "same decoded samples and tags: $name"
        else
            fail "$name: the decoded samples or tags differ"
        fi
        ;;
    *)
        if cmp -s "$work/a/$name" "$work/b/$name"; then
            echo "same bytes: $name ($(stat -c %s "$work/a/$name") bytes)"
        else
            fail "$name: the outputs differ ($(cmp "$work/a/$name" "$work/b/$name" | head -1))"
        fi
        ;;
    esac
done <<<"$cases"

# Saved states: a factory preset, and one with every value moved away from its default.
for state in "--preset Init" "--preset \"Call Rescue\" --out -3.5 --leveler off"; do
    for side in a b; do
        renderer="renderer_$side"
        eval "\"${!renderer}\" $state --force --save-state \"$work/$side/state\"" >/dev/null 2>&1 ||
            fail "saving the state ($state) with build $side failed"
    done
    if cmp -s "$work/a/state" "$work/b/state"; then
        echo "same state bytes: $state ($(stat -c %s "$work/a/state") bytes)"
    else
        fail "the saved states differ: $state"
    fi
done

if ((failures)); then
    echo "$failures difference(s) between the builds"
    exit 1
fi
echo "the two builds render and save alike"
