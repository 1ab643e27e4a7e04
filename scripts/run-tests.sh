#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the suite; the code checks; the suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer; the threading tests under ThreadSanitizer;
# the state fuzzer for a bounded time (QV_FUZZ_SECONDS, 120 by default); the validation host
# against Debug builds of the plug-ins; and, where ../shared/deps holds JUCE 8, the suite built
# against it, with its renders and saved states compared to the main build's. Each build is one of
# CMakePresets.json's presets.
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

juce8_archive="$root/../shared/deps/JUCE-8.0.12.tar.xz"
if [[ -f "$juce8_archive" ]]; then
    echo "== the suite built against JUCE 8.0.12 ($juce8_archive)"
    # Unpacked once into a cache folder, never into the checkout.
    cache="${XDG_CACHE_HOME:-$HOME/.cache}/quillon-voice"
    if [[ ! -f "$cache/JUCE-8.0.12/CMakeLists.txt" ]]; then
        mkdir -p "$cache"
        unpacking="$(mktemp -d "$cache/unpacking.XXXXXX")"
        tar -xJf "$juce8_archive" -C "$unpacking"
        rm -rf "$cache/JUCE-8.0.12"
        mv "$unpacking/JUCE-8.0.12" "$cache/JUCE-8.0.12"
        rmdir "$unpacking"
    fi
    export QV_JUCE_DIR="$cache/JUCE-8.0.12"
    preset_build juce8
    # Everything but the package, the guide's pictures and the cluster scripts, which come from or
    # test the Debian build, the sound tests, whose renders the comparison below covers, and the stream
    # past 4 GiB, which reads the same on both.
    ctest --test-dir "$root/build-juce8" --output-on-failure -j 2 -LE "packaging|guide|cluster|sound|streams"
    bash "$root/tests/compare-builds.sh" "$root/build/bin/quillon-voice" "$root/build-juce8/bin/quillon-voice"
fi
