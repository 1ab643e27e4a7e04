#!/usr/bin/env bash
# Checks the project's C++ against the house rules: clang-format's layout (.clang-format) on every
# source, test, tool and benchmark file; includes in the renderer that point only down its folders;
# and clang-tidy's checks (.clang-tidy) on every such .cpp in the Release build's compile database.
# Fails on any finding. Usage: scripts/check-code.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${1:-$root/build}"
database="$build/compile_commands.json"
start=$(date +%s)
status=0

echo "== clang-format"
git -C "$root" ls-files -z -- 'source/*' 'tools/*' 'tests/*' 'benchmarks/*' ':!tests/fuzz/corpus/*' |
    grep -z -E '\.(cpp|h)$' | (cd "$root" && xargs -0 clang-format --dry-run --Werror) || status=1

echo "== the renderer's includes point down its folders"
"$root/scripts/check-renderer-layers.sh" || status=1

echo "== clang-tidy"
[[ -f "$database" ]] || { echo "no $database: build the release preset first" >&2; exit 1; }
# The framework's headers and the generated ones come in through -I; as system headers their
# findings are not reported.
mapfile -t system_dirs < <(grep -o -E -e '-I(/usr/share/juce/[^ "]*|[^ "]*/JuceLibraryCode)' "$database" |
    sed 's/^-I/--extra-arg=-isystem/' | sort -u)
mapfile -t sources < <(grep -o -E "\"file\": \"$root/(source|tools|tests|benchmarks)/[^\"]*\.cpp\"" "$database" |
    sed -E 's/^"file": "(.*)"$/\1/' | sort -u)
# Each clang-tidy prints a file's findings together; its count of what it suppressed is left out.
printf '%s\0' "${sources[@]}" |
    xargs -0 -n 1 -P "$(nproc)" clang-tidy -p "$build" --quiet \
        --header-filter="^$root/(source|tools|tests|benchmarks)/" "${system_dirs[@]}" \
        2> >(grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2) || status=1

echo "code checks: ${#sources[@]} files through clang-tidy, $(($(date +%s) - start)) s in all"
exit "$status"
