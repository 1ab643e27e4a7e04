#!/usr/bin/env bash
# Starts the Standalone app under a virtual display, once for each of SIGTERM, SIGINT and SIGHUP:
# the window manager must see the editor's size limits, and the signal must make the app quit the
# normal way, with exit status 0 and its settings (the plug-in's state among them) saved.
set -u
app="$1"
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing"; exit 1; }

run_once() {
    local signal="$1" home log
    home="$(mktemp -d)"
    log="$(mktemp)"
    HOME="$home" xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
        "$1" & pid=$!
        window=""
        for _ in $(seq 100); do
            window="$(xwininfo -root -tree | awk "/\"Quillon Voice\"/ {print \$1; exit}")"
            [[ -n "$window" ]] && xprop -id "$window" WM_NORMAL_HINTS | grep -q "minimum size" && break
            sleep 0.2
        done
        if ! kill -0 "$pid" 2>/dev/null; then echo "the app stopped by itself"; wait "$pid"; exit 1; fi
        xprop -id "$window" WM_NORMAL_HINTS
        kill -"$2" "$pid"
        for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
        if kill -0 "$pid" 2>/dev/null; then echo "the app did not quit"; kill -KILL "$pid"; exit 1; fi
        wait "$pid"
    ' _ "$app" "$signal" >"$log" 2>&1
    local status=$? failed=0
    cat "$log"
    if ((status != 0)); then echo "SIG$signal: exit status $status"; failed=1; fi
    if grep -q "JUCE Assertion failure" "$log"; then echo "SIG$signal: assertion failure"; failed=1; fi

    # The editor accepts 940 x 540 to 2000 x 1200; the window adds its title bar and borders.
    read -r min_w min_h < <(sed -n 's/.*minimum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p' "$log")
    read -r max_w max_h < <(sed -n 's/.*maximum size: \([0-9]*\) by \([0-9]*\).*/\1 \2/p' "$log")
    if [[ -z "${min_w:-}" || -z "${max_w:-}" ]] || ((min_w < 940 || min_h < 540 || min_w > 1000 || min_h > 640 ||
        max_w - min_w != 1060 || max_h - min_h != 660)); then
        echo "SIG$signal: the window manager does not get the editor's size limits"
        failed=1
    fi
    if ! grep -qs "filterState" "$home/.config/Quillon Voice.settings"; then
        echo "SIG$signal: the settings were not saved"
        failed=1
    fi
    rm -rf "$home" "$log"
    return "$failed"
}

result=0
for signal in TERM INT HUP; do
    run_once "$signal" || result=1
done
exit "$result"
