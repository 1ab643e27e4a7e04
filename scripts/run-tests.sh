#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the suite; the code checks; the suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer; the threading tests under ThreadSanitizer;
# the state fuzzer for a bounded time (QV_FUZZ_SECONDS, 120 by default); and the validation host
# against Debug builds of the plug-ins. Each build is one of CMakePresets.json's presets.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
export CCACHE_BASEDIR="$root"
cd "$root"
ctest --test-dir "$root/build" --output-on-failure -j 2

echo "== the code checks"
"$root/scripts/check-code.sh"

# Configures a preset and builds its targets: preset_build PRESET
preset_build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$(nproc)"
}

echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer, with the framework's assertions on"
preset_build asan
log="$(mktemp)"
for suite in tests/quillon_tests tests/dsp/dsp_tests; do
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$root/build-asan/$suite" 2>&1 | tee -a "$log"
done
if grep -q -e "JUCE Assertion failure" -e "Leaked objects detected" "$log"; then
    echo "the framework reported an assertion failure or leaked objects" >&2
    exit 1
fi

echo "== the threading tests under ThreadSanitizer"
preset_build tsan
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$root/build-tsan/tests/quillon_tests" --gtest_filter='Threading.*:Editor.CreateAndDestroyWhileAudioRuns'

echo "== the state fuzzer"
preset_build fuzzer
findings="$(mktemp -d)"
"$root/build-fuzz/tests/fuzz/state_fuzzer" -max_total_time="${QV_FUZZ_SECONDS:-120}" -max_len=65536 \
    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$findings" "$root/tests/fuzz/corpus"

echo "== the validation host on Debug builds of the plug-ins (their assertions and leak checks on)"
preset_build debug-plugins
validate="$root/build/tools/quillon-validate/quillon-validate_artefacts/Release/quillon-validate"
artefacts="$root/build-debug/QuillonVoice_artefacts/Debug"
for plugin in VST3/QuillonVoice.vst3 LV2/QuillonVoice.lv2; do
    xvfb-run -a -s "-screen 0 1280x800x24" "$validate" --plugin "$artefacts/$plugin" --display
done
