# Sourced by the host tests: `fail MESSAGE` prints it and the end of every log in $work, and exits 1.
fail() {
    echo "FAIL: $*"
    for log in "$work"/*.log; do echo "--- $log"; tail -20 "$log"; done
    exit 1
}
