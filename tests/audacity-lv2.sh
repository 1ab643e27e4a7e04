#!/usr/bin/env bash
# The mono LV2 in Debian's Audacity 3.2, headless: a virtual display of its own, a scratch home
# whose configuration enables the mod-script-pipe module, and two starts. The first, with the
# module off, lets Audacity check the plug-ins it finds (its checking child would take over the
# script pipes); ours must be valid and every other LV2 plug-in is then disabled. The second imports
# the demo recording through the pipes, applies the factory preset "Podcast Standard" and exports:
# the export must equal the renderer's output, with Audacity's latency compensation.
# Usage: audacity-lv2.sh BUNDLE RENDERER DEMO   (exit 77 without Audacity)
set -u
bundle="$(cd "$1" && pwd)" || exit 1
renderer="$2"
demo="$3"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
module=/usr/lib/audacity/modules/mod-script-pipe.so
command -v audacity >/dev/null && [[ -f "$module" ]] || { echo "SKIP: Audacity is not installed"; exit 77; }
for tool in Xvfb sox flock /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (packages xvfb, sox, python3-numpy)"; exit 1; }
done
uris=(https://quillonstudios.example/voice https://quillonstudios.example/voice-mono)
command_id="QuillonVoice(mono)" # Audacity's name for "Quillon Voice (Mono)"

# The pipes' names are Audacity's, one pair per user: one scripted Audacity at a time.
to_pipe="/tmp/audacity_script_pipe.to.$(id -u)"
from_pipe="/tmp/audacity_script_pipe.from.$(id -u)"
exec 9>"/tmp/quillon-audacity.lock.$(id -u)" && flock -w 300 9 || { echo "FAIL: no lock"; exit 1; }
pgrep -u "$(id -u)" -x audacity >/dev/null && { echo "FAIL: another Audacity of this user runs"; exit 1; }

work="$(mktemp -d)"
config="$work/home/.config/audacity"
mkdir -p "$config" "$work/tmp" "$work/bundles"
ln -s "$bundle" "$work/bundles/"
xvfb_pid=""
audacity_pid=""
stop() { # PID: asked to quit, then made to
    [[ -n "$1" ]] || return 0
    kill "$1" 2>/dev/null && timeout 5 tail --pid="$1" -f /dev/null
    kill -KILL "$1" 2>/dev/null
    wait "$1" 2>/dev/null
}
stop_audacity() {
    [[ -n "$audacity_pid" ]] || return 0
    for child in $(pgrep -P "$audacity_pid"); do stop "$child"; done
    stop "$audacity_pid"
    audacity_pid=""
}
cleanup() {
    exec 3>&- 4>&-
    stop_audacity
    stop "$xvfb_pid"
    rm -rf "$work"
}
trap cleanup EXIT
source "$here/fail-with-logs.sh"

# A virtual display numbered from 99 up, as xvfb-run numbers them, never :0: the framework's
# plug-ins open :0 in other tests' headless hosts, which would go down when this display ends.
start_display() {
    local number
    for number in $(seq 99 199); do
        [[ -e "/tmp/.X$number-lock" ]] && continue
        Xvfb ":$number" -screen 0 1280x1024x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
        xvfb_pid=$!
        for _ in $(seq 50); do
            [[ -S "/tmp/.X11-unix/X$number" ]] && display=":$number" && return 0
            kill -0 "$xvfb_pid" 2>/dev/null || break
            sleep 0.1
        done
        stop "$xvfb_pid"
    done
    return 1
}
start_display || fail "Xvfb did not start"

# The version keys keep the welcome dialog away; a module is loaded only when its path and date
# are the ones recorded.
write_config() { # MODULE-ON (1 or 0)
    cat >"$config/audacity.cfg" <<EOF
PrefsVersion=1.1.1r1
[Version]
Major=3
Minor=2
Micro=4
[GUI]
ShowSplashScreen=0
[Directories]
TempDir=$work/tmp
[Module]
mod-script-pipe=$1
[ModulePath]
mod-script-pipe=$module
[ModuleDateTime]
mod-script-pipe=$(date -r "$module" +%Y-%m-%dT%H:%M:%S)
[FileFormats/ExportFormat_SF1_Type]
WAV_10000=6
[Warnings]
FirstProjectSave=0
MixMono=0
MixStereo=0
EOF
}
# LV2_PATH names the folder that holds the build's bundle. Audacity also searches ./lv2, and a
# bundle found there makes it crash at start: it starts in the scratch folder, which has none.
start_audacity() { # LOG
    (cd "$work" && exec env -i HOME="$work/home" PATH=/usr/bin:/bin DISPLAY="$display" LANG=C.UTF-8 \
        XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
        XDG_CACHE_HOME="$work/home/.cache" NO_AT_BRIDGE=1 LV2_PATH="$work/bundles" audacity >"$1" 2>&1 </dev/null) &
    audacity_pid=$!
}

registered() {
    for uri in "${uris[@]}"; do grep -qxF "Path=$uri" "$config/pluginregistry.cfg" 2>/dev/null || return 1; done
}
write_config 0
start_audacity "$work/audacity-check.log"
for _ in $(seq 240); do
    registered && ! pgrep -P "$audacity_pid" >/dev/null && break
    kill -0 "$audacity_pid" 2>/dev/null || fail "Audacity quit while checking the plug-ins"
    sleep 0.5
done
registered || fail "Audacity did not register the plug-ins within 2 minutes"
sleep 1
stop_audacity
for uri in "${uris[@]}"; do
    valid="$(grep -A12 -xF "Path=$uri" "$config/pluginregistry.cfg" | grep -m1 '^Valid=')"
    [[ "$valid" == "Valid=1" ]] || fail "Audacity found $uri incompatible ($valid)"
done
echo "ok: Audacity checked both plug-ins and found them valid"

# Ours enabled, every other LV2 plug-in (those of the system's folders) disabled.
awk -v uris="${uris[*]}" '
    BEGIN { n = split(uris, list, " "); for (i = 1; i <= n; i++) ours["Path=" list[i]] = 1 }
    function flush() {
        for (i = 1; i <= count; i++) {
            if (lv2 && lines[i] ~ /^Enabled=/) lines[i] = "Enabled=" (mine ? 1 : 0)
            print lines[i]
        }
        count = 0; lv2 = 0; mine = 0
    }
    /^\[/ { flush() }
    { lines[++count] = $0 }
    /^EffectFamily=LV2$/ { lv2 = 1 }
    ($0 in ours) { mine = 1 }
    END { flush() }' "$config/pluginregistry.cfg" >"$config/pluginregistry.new" &&
    mv "$config/pluginregistry.new" "$config/pluginregistry.cfg" || fail "could not rewrite the plug-in registry"

# Without the first start's temporary project, the second offers no crash recovery.
rm -rf "$work/tmp" && mkdir "$work/tmp" || fail "could not empty $work/tmp"
write_config 1
touch "$work/started"
start_audacity "$work/audacity.log"
for _ in $(seq 600); do
    [[ -p "$to_pipe" && -p "$from_pipe" && "$to_pipe" -nt "$work/started" ]] && break
    kill -0 "$audacity_pid" 2>/dev/null || fail "Audacity quit on start"
    sleep 0.2
done
[[ "$to_pipe" -nt "$work/started" ]] || fail "no script pipes: mod-script-pipe was not loaded"
exec 3<>"$to_pipe" 4<>"$from_pipe" || fail "could not open the script pipes"

# A reply: its lines until "BatchCommand finished: STATUS" and an empty line. Returns 1 after
# SECONDS without one.
reply=""
status=""
read_reply() { # SECONDS
    local line partial="" deadline=$((SECONDS + $1))
    reply=""
    status=""
    while ((SECONDS < deadline)); do
        if ! IFS= read -r -t 1 line <&4; then # a line cut by the timeout is kept
            partial+="$line"
            kill -0 "$audacity_pid" 2>/dev/null || fail "Audacity died"
            continue
        fi
        line="$partial$line"
        partial=""
        if [[ -z "$line" && -n "$status" ]]; then return 0; fi
        case "$line" in
            "BatchCommand finished: "*) status="${line#BatchCommand finished: }" ;;
            *) reply+="$line"$'\n' ;;
        esac
    done
    return 1
}
send() { # COMMAND: must succeed within two minutes (a modal dialog would stop it)
    printf '%s\n' "$1" >&3
    read_reply 120 || fail "no answer to '$1' (a dialog may be open)"
    [[ "$status" == OK ]] || fail "'$1' failed: $status ${reply:0:400}"
}
# Commands sent while Audacity is still starting go unanswered: numbered messages until one comes back.
for n in $(seq 60); do
    printf 'Message: Text="ready-%d"\n' "$n" >&3
    while read_reply 2; do [[ "$reply" == *"ready-$n"* ]] && break 2; done
done
[[ "$reply" == *"ready-"* ]] || fail "Audacity does not answer on its script pipe"

sox "$demo" -r 48000 -e floating-point -b 32 "$work/played.wav" || fail "sox could not convert $demo"
send "GetInfo: Type=Commands Format=JSON"
[[ "$reply" == *"\"id\":\"$command_id\""* ]] || fail "Audacity offers no command $command_id"
send "Import2: Filename=\"$work/played.wav\""
send "SelectAll:"
send "$command_id: Use_Preset=\"Factory Preset:Podcast Standard\""
send "Export2: Filename=\"$work/exported.wav\" NumChannels=1"
send "SaveProject2: Filename=\"$work/tmp/run.aup3\"" # then it quits without asking
printf 'Exit:\n' >&3
exec 3>&- 4>&- # the module's reader ends, and Audacity with it, once no one holds the pipes
timeout 60 tail --pid="$audacity_pid" -f /dev/null || fail "Audacity did not quit"
audacity_pid=""
echo "ok: Audacity applied \"Podcast Standard\" from the plug-in's presets and exported"

"$renderer" "$work/played.wav" -o "$work/rendered.wav" --preset "Podcast Standard" --bits 32 \
    >"$work/renderer.log" 2>&1 || fail "the renderer failed"
# Side by side with what was imported, for the comparison; Audacity compensates the latency itself.
sox -M "$work/played.wav" "$work/exported.wav" "$work/side-by-side.wav" || fail "sox could not read the export"
/usr/bin/python3 "$here/live/compare-aligned.py" "$work/played.wav" "$work/side-by-side.wav" "$work/rendered.wav" 0 ||
    fail "Audacity's export is not the renderer's output"
echo "ok: the export lines up with the recording and equals the renderer's output"
