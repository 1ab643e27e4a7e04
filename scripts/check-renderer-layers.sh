#!/usr/bin/env bash
# Fails on an include in the renderer (tools/quillon-voice) that points back up: a file in one of
# its folders may include its own folder's headers and those of the folders named on the "# Uses:"
# line of its folder's CMakeLists.txt, and no other folder of the renderer's.
# Usage: scripts/check-renderer-layers.sh [RENDERER_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
renderer="${1:-$root/tools/quillon-voice}"
status=0

mapfile -t folders < <(find "$renderer" -mindepth 2 -maxdepth 2 -name CMakeLists.txt -printf '%h\n' |
    xargs -n 1 basename | sort)
for folder in "${folders[@]}"; do
    uses_line="$(grep -m 1 '^# Uses:' "$renderer/$folder/CMakeLists.txt" || true)"
    if [[ -z "$uses_line" ]]; then
        echo "$folder/CMakeLists.txt: no '# Uses:' line" >&2
        status=1
        continue
    fi
    allowed=" $folder $(echo "${uses_line#\# Uses:}" | tr -d ',.' | sed 's/nothing of the renderer//') "
    while IFS=: read -r file line included; do
        target="${included%%/*}"
        [[ " ${folders[*]} " == *" $target "* ]] || continue # the plug-in's library or the system
        if [[ "$allowed" != *" $target "* ]]; then
            echo "${file#"$renderer"/}:$line: includes $included, but $folder uses only:$allowed" >&2
            status=1
        fi
    done < <(grep -n -o -E '^#include "[^"]+"' "$renderer/$folder"/*.h "$renderer/$folder"/*.cpp 2>/dev/null |
        sed -E 's/#include "([^"]+)"$/\1/')
done
exit "$status"
