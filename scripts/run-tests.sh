#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the suite; the code checks; the suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer; the threading tests under ThreadSanitizer;
# the state fuzzer for a bounded time (QV_FUZZ_SECONDS, 120 by default); and the validation host
# against Debug builds of the plug-ins.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
export CCACHE_BASEDIR="$root"
ctest --test-dir "$root/build" --output-on-failure -j 2

echo "== the code checks"
"$root/scripts/check-code.sh"

# Configures and builds one sanitizer variant of a target: sanitized_build DIR KIND TARGET [cmake args]
sanitized_build() {
    local dir="$1" kind="$2" target="$3"
    shift 3
    cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE="$kind" \
        -DQV_BUILD_BENCHMARKS=OFF "$@" >/dev/null
    cmake --build "$dir" -j "$(nproc)" --target "$target"
}

echo "== the suite under AddressSanitizer and UndefinedBehaviorSanitizer, with the framework's assertions on"
sanitized_build "$root/build-asan" address quillon_tests -DCMAKE_BUILD_TYPE=Debug
log="$(mktemp)"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$root/build-asan/tests/quillon_tests" 2>&1 | tee "$log"
if grep -q -e "JUCE Assertion failure" -e "Leaked objects detected" "$log"; then
    echo "the framework reported an assertion failure or leaked objects" >&2
    exit 1
fi

echo "== the threading tests under ThreadSanitizer"
sanitized_build "$root/build-tsan" thread quillon_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    "$root/build-tsan/tests/quillon_tests" --gtest_filter='Threading.*:Editor.CreateAndDestroyWhileAudioRuns'

echo "== the state fuzzer"
sanitized_build "$root/build-fuzz" fuzzer state_fuzzer -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
findings="$(mktemp -d)"
"$root/build-fuzz/tests/fuzz/state_fuzzer" -max_total_time="${QV_FUZZ_SECONDS:-120}" -max_len=65536 \
    -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/" \
    "$findings" "$root/tests/fuzz/corpus"

echo "== the validation host on Debug builds of the plug-ins (their assertions and leak checks on)"
cmake -S "$root" -B "$root/build-debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_BUILD_TESTS=OFF \
    -DQV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-debug" -j "$(nproc)" --target QuillonVoice_VST3 QuillonVoice_LV2
validate="$root/build/tools/quillon-validate/quillon-validate_artefacts/Release/quillon-validate"
artefacts="$root/build-debug/QuillonVoice_artefacts/Debug"
for plugin in VST3/QuillonVoice.vst3 LV2/QuillonVoice.lv2; do
    xvfb-run -a -s "-screen 0 1280x800x24" "$validate" --plugin "$artefacts/$plugin" --display
done
