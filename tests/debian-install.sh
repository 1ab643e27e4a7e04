#!/usr/bin/env bash
# A fresh Debian 12 installs the package: a minimal bookworm made by mmdebstrap from this machine's
# own apt sources installs the .deb with apt, then the renderer runs and renders the demo, and the
# Standalone app's libraries resolve, those it links and those the framework opens at run time.
# Needs root (mmdebstrap's root mode) and the Debian archive; everything is made in a scratch
# folder and removed at the end.
# Usage: debian-install.sh CPACK BUILD_DIR DEMO_RECORDING
set -euo pipefail
cpack="$1"
build="$2"
demo="$3"

if [[ $(id -u) -ne 0 ]]; then
    echo "skipped: mmdebstrap's root mode needs root"
    exit 77
fi
sources=""
for candidate in /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list; do
    [[ -s "$candidate" ]] && sources="$candidate" && break
done
[[ -n "$sources" ]] || {
    echo "FAIL: this machine has no apt sources to take the Debian archive from"
    exit 1
}

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    exit 1
}
deb="$(echo "$work"/out/quillon-voice_*.deb)"
[[ -f "$deb" ]] || {
    echo "FAIL: cpack made no package"
    exit 1
}

# Inside the new system: apt installs the package (Depends only), the renderer renders, and the
# Standalone's linked and run-time libraries are all there.
x11="libX11.so.6 libXext.so.6 libXrandr.so.2 libXcursor.so.1 libXinerama.so.1 libXss.so.1"
mmdebstrap --variant=apt --mode=root --quiet \
    --customize-hook="copy-in '$deb' '$demo' /tmp" \
    --customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "/tmp/'"$(basename "$deb")"'" >/dev/null' \
    --customize-hook='chroot "$1" quillon-voice --version' \
    --customize-hook='chroot "$1" quillon-voice --preset "Podcast Standard" --target podcast "/tmp/'"$(basename "$demo")"'" -o /tmp/clean.flac' \
    --customize-hook='chroot "$1" sh -c "! ldd /usr/bin/QuillonVoice /usr/bin/quillon-voice | grep \"not found\""' \
    --customize-hook='for lib in '"$x11"'; do chroot "$1" ldconfig -p | grep -q "$lib" || { echo "FAIL: $lib is not installed"; exit 1; }; done' \
    --customize-hook='chroot "$1" sh -c "test -f /usr/lib/lv2/QuillonVoice.lv2/manifest.ttl && test -d /usr/lib/vst3/QuillonVoice.vst3"' \
    bookworm "$work/root" "$sources" >"$work/mmdebstrap.log" 2>&1 || {
    cat "$work/mmdebstrap.log"
    echo "FAIL: the package did not install and run in a fresh bookworm"
    exit 1
}
grep -E "^quillon-voice |target +podcast" "$work/mmdebstrap.log"
echo "ok: a fresh bookworm installs $(basename "$deb") with apt, renders the demo and resolves the Standalone's libraries"
