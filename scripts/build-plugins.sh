#!/usr/bin/env bash
# Sets everything up, builds the plug-ins and tells where they are and how to install them.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
artefacts="$root/build/QuillonVoice_artefacts/Release"
cat <<MSG

Built:
  VST3        $artefacts/VST3/QuillonVoice.vst3
  LV2         $artefacts/LV2/QuillonVoice.lv2
  Standalone  $artefacts/Standalone/QuillonVoice

Install into ~/.vst3, ~/.lv2 and ~/.local/bin:   cmake --install build
Install under a prefix (PREFIX/lib/vst3, ...):   cmake --install build --prefix PREFIX
MSG
