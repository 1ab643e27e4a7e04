#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the suite, then the suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer, then the validation host against a Debug build.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
ctest --test-dir "$root/build" --output-on-failure -j 2

echo "== under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=address \
    -DQV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-asan" -j "$(nproc)" --target quillon_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$root/build-asan/tests/quillon_tests"

echo "== the validation host on Debug builds of the plug-ins (their assertions and leak checks on)"
cmake -S "$root" -B "$root/build-debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQV_BUILD_TESTS=OFF \
    -DQV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-debug" -j "$(nproc)" --target QuillonVoice_VST3 QuillonVoice_LV2
validate="$root/build/tools/quillon-validate/quillon-validate_artefacts/Release/quillon-validate"
artefacts="$root/build-debug/QuillonVoice_artefacts/Debug"
for plugin in VST3/QuillonVoice.vst3 LV2/QuillonVoice.lv2; do
    xvfb-run -a -s "-screen 0 1280x800x24" "$validate" --plugin "$artefacts/$plugin" --display
done
