#!/usr/bin/env bash
# Builds what the user's guide's pictures need and draws them again into docs/pictures/.
# Usage: scripts/guide-pictures.sh
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
export CCACHE_BASEDIR="$root"
[[ -f build/CMakeCache.txt ]] || cmake --preset release
cmake --build build --target quillon-guide-pictures quillon-voice
bash scripts/draw-guide-pictures.sh build/tools/quillon-guide-pictures/quillon-guide-pictures build/bin/quillon-voice \
    docs/pictures
ls -l docs/pictures
