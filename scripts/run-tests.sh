#!/usr/bin/env bash
# Sets everything up, builds, and runs every test: the suite, then the suite again under
# AddressSanitizer with UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
ctest --test-dir "$root/build" --output-on-failure -j 2

echo "== under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQV_SANITIZE=address \
    -DQV_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build "$root/build-asan" -j "$(nproc)" --target quillon_tests
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 "$root/build-asan/tests/quillon_tests"
