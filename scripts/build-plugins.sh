#!/usr/bin/env bash
# Sets everything up, builds the plug-ins and the renderer, runs the renderer on the demo recording
# and tells where the results and the plug-ins are.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh"
artefacts="$root/build/QuillonVoice_artefacts/Release"
renderer="$root/build/bin/quillon-voice"
results="$root/demo-results"

echo
echo "Demo: the degraded recording resources/demo/degraded-voice.flac with the noise removed (--denoise), \"Podcast Standard\" and the podcast loudness target"
mkdir -p "$results"
"$renderer" --preset "Podcast Standard" --denoise --target podcast --force \
    "$root/resources/demo/degraded-voice.flac" -o "$results/cleaned-voice.flac" \
    --picture "$results/before-after.png" | tee "$results/report.txt"
"$renderer" --preset "Podcast Standard" --denoise --target podcast --force --json \
    "$root/resources/demo/degraded-voice.flac" -o "$results/cleaned-voice.flac" \
    --picture "$results/before-after.png" >"$results/report.json"

cat <<MSG

Demo results in $results:
  cleaned-voice.flac   the cleaned recording
  before-after.png     spectrograms before and after, and the change per band
  report.txt           levels before and after, and the podcast target met (report.json: the same as JSON)

Built:
  VST3        $artefacts/VST3/QuillonVoice.vst3
  LV2         $artefacts/LV2/QuillonVoice.lv2
  Standalone  $artefacts/Standalone/QuillonVoice
  Renderer    $renderer   (--help for its options)

Install into ~/.vst3, ~/.lv2 and ~/.local/bin:   cmake --install build
Install under a prefix (PREFIX/lib/vst3, ...):   cmake --install build --prefix PREFIX
MSG
