#!/usr/bin/env bash
# Starts the Standalone app under a virtual display, lets it run for a few seconds, asks it to quit
# (SIGINT, as a keyboard break) and expects a clean exit.
set -u
app="$1"
command -v xvfb-run >/dev/null || { echo "xvfb-run is missing"; exit 1; }
log="$(mktemp)"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    "$1" & pid=$!
    sleep 4
    if ! kill -0 "$pid" 2>/dev/null; then echo "the app stopped by itself"; wait "$pid"; exit 1; fi
    kill -INT "$pid"
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.2; done
    if kill -0 "$pid" 2>/dev/null; then echo "the app did not quit"; kill -KILL "$pid"; exit 1; fi
    wait "$pid"
' _ "$app" >"$log" 2>&1
status=$?
cat "$log"
if grep -q "JUCE Assertion failure" "$log"; then echo "assertion failure"; exit 1; fi
echo "exit status $status"
exit "$status"
