#!/usr/bin/env bash
# Runs both plug-in formats in a headless Ardour 7.3. ardour7-lua (ardour-session.lua) makes a session
# with test audio, adds the plug-ins, checks what Ardour lists, their controls and latency, sets values,
# saves snapshots and reloads one; it also opens a session saved by an earlier build with these bundles.
# ardour7-export then renders the snapshots, which are compared. Ardour sees only these bundles:
# scratch home, config and cache folders, its own LV2_PATH and VST3 folder.
# Ends with a summary of what Ardour listed, restored and exported.
# Usage: ardour-session.sh LV2_DIR VST3_DIR FIXTURE
#   LV2_DIR, VST3_DIR: the folders holding QuillonVoice.lv2 and QuillonVoice.vst3
#   FIXTURE: the folder of a session saved by an earlier build (fixtures/ardour-session-0.1.0)
# Exits with 77 when Ardour's tools are missing.
set -u

lib_dir=/usr/lib/ardour7
scanner="$lib_dir/ardour-vst3-scanner"
for tool in ardour7-lua ardour7-export "$scanner"; do
    command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing (package ardour)"; exit 77; }
done
[[ $# -eq 3 ]] || { echo "usage: $0 LV2_DIR VST3_DIR FIXTURE"; exit 2; }
lv2_dir="$(realpath -e "$1")" && vst3_dir="$(realpath -e "$2")" && fixture="$(realpath -e "$3")" || exit 1
[[ -f "$lv2_dir/QuillonVoice.lv2/manifest.ttl" ]] || { echo "FAIL: no QuillonVoice.lv2 in $lv2_dir"; exit 1; }
[[ -d "$vst3_dir/QuillonVoice.vst3/Contents" ]] || { echo "FAIL: no QuillonVoice.vst3 in $vst3_dir"; exit 1; }
fixture_files=("$fixture"/*.ardour)
[[ ${#fixture_files[@]} -eq 1 && -f "${fixture_files[0]}" ]] || { echo "FAIL: not one saved session in $fixture"; exit 1; }
fixture_name="$(basename "${fixture_files[0]}" .ardour)"
lua_file="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/ardour-session.lua"

work="$(mktemp -d)"
logs="$work/logs"
session="$work/session"
child=""
passed=0
cleanup() {
    if [[ -n "$child" ]]; then
        kill "$child" 2>/dev/null
        wait "$child" 2>/dev/null
    fi
    if ((passed)); then
        rm -rf "$work"
    else
        echo "logs and sessions kept in $work"
    fi
}
trap cleanup EXIT
trap 'echo "FAIL: interrupted"; exit 1' INT TERM
fail() { echo "FAIL: $*"; exit 1; }

# run LOG COMMAND...: runs it with a time limit, its output into LOG, in the background so that a
# signal to this script stops it
run() {
    local log="$1"
    shift
    timeout -k 10 180 "$@" </dev/null >"$log" 2>&1 &
    child=$!
    wait "$child" 2>/dev/null
    local status=$?
    child=""
    return $status
}

# Ardour must neither read nor write the user's configuration. LV2_PATH replaces lilv's search path;
# the vocabulary bundles (no plug-ins in them) give Ardour the class labels and unit formats.
export HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
unset VST3_PATH
mkdir -p "$HOME" "$XDG_CONFIG_HOME/ardour7" "$XDG_CACHE_HOME" "$logs" "$work/export" "$work/lv2-vocabulary"
for vocabulary in core units; do
    ln -s "/usr/lib/lv2/$vocabulary.lv2" "$work/lv2-vocabulary/"
done
export LV2_PATH="$lv2_dir:$work/lv2-vocabulary"
# Ardour also searches ~/.vst3, /usr/local/lib/vst3 and /usr/lib/vst3: setup fails if a second
# Quillon Voice VST3 is listed.
cat >"$XDG_CONFIG_HOME/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="plugin-path-vst3" value="$vst3_dir"/>
  </Config>
</Ardour>
EOF

# lua_step NAME ARGS...: one ardour7-lua run; shows its output without the engine's chatter
lua_step() {
    local name="$1"
    shift
    echo "--- $name"
    run "$logs/$name.log" ardour7-lua "$lua_file" "$@"
    local status=$?
    grep -v -e 'call.slot' -e '^Butler drops pool trash' -e 'No synth for midi-audition' -e '^summary ' \
        "$logs/$name.log"
    ((status == 0)) || fail "$name (ardour7-lua exit status $status, log $logs/$name.log)"
}

# wav_complete FILE FRAMES: a 2-channel 32-bit WAV whose RIFF size and data chunk are complete
u32() { od -An -tu4 -j "$2" -N 4 "$1" | tr -d ' '; }
wav_complete() {
    local file="$1" want=$(($2 * 2 * 4)) size pos id length
    [[ -f "$file" ]] || return 1
    size=$(stat -c %s "$file")
    ((size >= 12)) && [[ "$(head -c 4 "$file")" == RIFF ]] || return 1
    (($(u32 "$file" 4) == size - 8)) || return 1
    pos=12
    while ((pos + 8 <= size)); do
        id="$(dd if="$file" bs=1 skip="$pos" count=4 2>/dev/null)"
        length=$(u32 "$file" $((pos + 4)))
        if [[ "$id" == data ]]; then
            ((length == want && pos + 8 + length <= size))
            return
        fi
        pos=$((pos + 8 + length + length % 2))
    done
    return 1
}

# export_snapshot NAME: ardour7-export of a snapshot. ardour7-export 7.3 now and then aborts on a
# corrupted heap (glibc: "double free", "munmap_chunk(): invalid pointer", ...), with or without a
# plug-in, sometimes after the file is complete and sometimes before. Only such an abort is retried,
# at most twice, and each retry is logged; the file of an aborted run is never used. Any other
# failure (a segmentation fault among them) fails at once.
export_snapshot() {
    local name="$1" out="$work/export/$1.wav" attempt status log why
    for attempt in 0 1 2; do
        rm -f "$out"
        log="$logs/export-$name-$attempt.log"
        run "$log" ardour7-export -b float -o "$out" "$session" "$name"
        status=$?
        if ((status == 0)); then
            wav_complete "$out" "$frames" || fail "export $name: exit status 0 but $out is incomplete"
            return
        fi
        why="$(tr '\r' '\n' <"$log" | grep -m 1 -E 'free\(\)|double free|corrupted|munmap_chunk|malloc\(\)')"
        if ((status != 134)) || [[ -z "$why" ]]; then
            fail "export $name (exit status $status, log $log)"
        fi
        local written="before its file was complete"
        wav_complete "$out" "$frames" && written="after writing a complete file"
        ((attempt < 2)) || fail "export $name still aborts after 2 retries ($why)"
        echo "RETRY $((attempt + 1))/2: export $name aborted $written ($why)"
    done
}

start=$SECONDS
echo "--- vst3 scan"
for bundle in "$vst3_dir"/*.vst3; do
    LD_LIBRARY_PATH="$lib_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" run "$logs/vst3-scan.log" "$scanner" -f "$bundle" ||
        { cat "$logs/vst3-scan.log"; fail "the VST3 scan of $bundle"; }
done

lua_step record record "$session"
frames="$(sed -n 's/^FRAMES \([0-9]*\)$/\1/p' "$logs/record.log")"
[[ -n "$frames" ]] || fail "record did not tell the session's length"
lua_step setup setup "$session" "$vst3_dir"
# Reloading and saving again go to copies: Ardour 7.3 numbers the next LV2 state folder after the
# loaded snapshot's, and so overwrites the state of the snapshots saved after it.
cp -r "$session" "$work/reloaded"
lua_step reload reload "$work/reloaded"
cp -r "$fixture" "$work/fixture"
lua_step fixture fixture "$work/fixture" "$fixture_name"
for snapshot in dry off gain full; do
    echo "--- export $snapshot"
    export_snapshot "$snapshot"
done
lua_step compare compare "$work/export" "$frames"

echo "--- summary"
for step in setup reload fixture compare; do
    sed -n 's/^summary /  /p' "$logs/$step.log"
done
echo "PASS in $((SECONDS - start)) s"
passed=1
