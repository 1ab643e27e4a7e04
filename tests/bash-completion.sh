#!/usr/bin/env bash
# Checks the renderer's bash completion against the built program: options from its --help,
# preset names (escaped, or inside an opened quote), the values of the options that take a fixed
# set, and file names by extension.
# Usage: bash-completion.sh PROGRAM COMPLETION_SCRIPT
set -u
program="$(realpath "$1")"
source "$2"
compopt() { :; } # only works while readline completes
failures=0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir folder
touch talk.wav LOUD.WAV take.flac notes.txt cover.png state.bin

# The words on the command line after the program, the last one being completed | the expected
# completions, sorted.
cases=(
    "--tar|--target"
    "--l|--leveler --list-presets --loudness"
    "--target s|streaming"
    "--target |audiobook ebu-r128 podcast streaming"
    "--format o|ogg opus"
    "--leveler |off on"
    "--bits 2|24"
    "--bitrate 19|192"
    "--preset Pod|Podcast\\ Standard"
    "--preset \"Call|Call Rescue"
    "--preset 'W|Warm Voice"
    "-o t|take.flac talk.wav"
    "--out-dir |folder"
    "--base |folder"
    "--sk|--skip-existing"
    "--inputs n|notes.txt"
    "--shard |"
    "--picture |cover.png folder"
    "--noise |"
    "|LOUD.WAV folder take.flac talk.wav"
    "--preset Init t|take.flac talk.wav"
)
for case in "${cases[@]}"; do
    line="${case%%|*}"
    expected="${case#*|}"
    # Words as typed, an opened quote included.
    read -ra words <<<"$line"
    [[ "$line" == *" " || -z "$line" ]] && words+=("")
    COMP_WORDS=("$program" "${words[@]}")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _quillon_voice
    got="$(printf '%s\n' "${COMPREPLY[@]}" | sort | xargs -d '\n' echo)"
    if [[ "$got" == "$expected" ]]; then
        echo "ok: [$line] -> $got"
    else
        echo "FAIL: [$line] -> '$got', expected '$expected'"
        failures=$((failures + 1))
    fi
done

# Every option that --help lists is offered after a dash.
COMP_WORDS=("$program" "-")
COMP_CWORD=1
_quillon_voice
count="$("$program" --help | grep -c '^    -')"
((${#COMPREPLY[@]} >= count && count >= 20)) && echo "ok: ${#COMPREPLY[@]} options after a dash" || {
    echo "FAIL: ${#COMPREPLY[@]} options after a dash, --help has $count option lines"
    failures=$((failures + 1))
}

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "bash completion: ok"
