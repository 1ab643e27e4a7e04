#!/usr/bin/env bash
# Makes the Debian package from the build tree with cpack into a scratch folder and checks it:
# its name and control fields, lintian (no error, no warning that is not overridden), and, unpacked
# into a scratch root, the files in their places, both LV2 plug-ins (stereo and mono) listed by
# lv2ls, both formats loaded by the validation host, both man pages rendered, the renderer run and
# every binary's libraries found. Nothing is installed on the machine.
# Usage: package.sh CPACK BUILD_DIR VERSION LV2_URI VALIDATOR
set -euo pipefail
cpack="$1"
build="$2"
version="$3"
uri="$4"
validator="$5"
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

for tool in lintian dpkg-deb lv2ls man ldd; do
    command -v "$tool" >/dev/null || {
        echo "FAIL: $tool is missing"
        exit 1
    }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

"$cpack" --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log"
    echo "FAIL: cpack"
    exit 1
}
deb="$work/out/quillon-voice_${version}-1_$(dpkg --print-architecture).deb"
[[ -f "$deb" ]] || {
    echo "FAIL: no $(basename "$deb"); cpack made: $(cd "$work/out" && echo *.deb)"
    exit 1
}
echo "ok: cpack made $(basename "$deb")"

field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Package) $(field Version) $(field Section)" == "quillon-voice ${version}-1 sound" ]] &&
    echo "ok: package, version and section" || fail "control: $(field Package) $(field Version) $(field Section)"
# The X11 libraries that the framework opens at run time, and two that dpkg-shlibdeps finds.
depends=", $(field Depends),"
absent=()
for library in libx11-6 libxext6 libxrandr2 libxcursor1 libxinerama1 libxss1 libc6 libsndfile1 libtag1v5; do
    [[ "$depends" == *", $library"[\ ,]* ]] || absent+=("$library")
done
((${#absent[@]} == 0)) && echo "ok: Depends" || fail "Depends lacks ${absent[*]}: $depends"
[[ "$(field Recommends)" == "jackd2 | jackd" ]] && echo "ok: Recommends" || fail "Recommends: $(field Recommends)"

if report="$(lintian --fail-on error,warning "$deb" 2>&1)"; then
    echo "ok: lintian"
else
    fail "lintian: $report"
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
vst3="usr/lib/vst3/QuillonVoice.vst3"
lv2="usr/lib/lv2/QuillonVoice.lv2"
bundle_library="$vst3/Contents/$(uname -m)-linux/QuillonVoice.so"
expected=(
    usr/bin/QuillonVoice usr/bin/quillon-voice "$bundle_library" "$lv2/libQuillonVoice.so" "$lv2/manifest.ttl"
    usr/share/man/man1/QuillonVoice.1.gz usr/share/man/man1/quillon-voice.1.gz
    usr/share/applications/example.quillonstudios.voice.desktop
    usr/share/metainfo/example.quillonstudios.voice.metainfo.xml
    usr/share/icons/hicolor/48x48/apps/example.quillonstudios.voice.png
    usr/share/icons/hicolor/512x512/apps/example.quillonstudios.voice.png
    usr/share/bash-completion/completions/quillon-voice
    usr/share/quillon-voice/pipewire/quillon-voice-microphone.conf
    usr/share/doc/quillon-voice/copyright usr/share/doc/quillon-voice/changelog.Debian.gz
    usr/share/lintian/overrides/quillon-voice
)
missing=()
for path in "${expected[@]}"; do
    [[ -f "$root/$path" ]] || missing+=("$path")
done
((${#missing[@]} == 0)) && echo "ok: all ${#expected[@]} expected files are in place" || fail "missing: ${missing[*]}"
stray="$(cd "$root" && find . -mindepth 1 -maxdepth 2 ! -path ./usr ! -path ./usr/bin ! -path ./usr/lib ! -path ./usr/share)"
[[ -z "$stray" ]] && echo "ok: nothing outside usr/bin, usr/lib and usr/share" || fail "stray: $stray"

listed="$(LV2_PATH="$root/usr/lib/lv2" lv2ls)"
for plugin in "$uri" "$uri-mono"; do
    grep -qFx "$plugin" <<<"$listed" && echo "ok: lv2ls lists $plugin" || fail "lv2ls does not list $plugin: $listed"
done
for plugin in "$root/$vst3" "$root/$lv2"; do
    if report="$(env -u DISPLAY "$validator" --plugin "$plugin" --no-display --check lifecycle 2>&1)"; then
        echo "ok: the validation host loads and runs ${plugin#"$root"/}"
    else
        fail "validation host on ${plugin#"$root"/}: $report"
    fi
done

for page in QuillonVoice quillon-voice; do
    file="$root/usr/share/man/man1/$page.1.gz"
    warnings="$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)" || true
    text="$(MANWIDTH=80 man -E ascii -l "$file" 2>/dev/null)" || true
    [[ -z "$warnings" && "$text" == *NAME*"$page - "* ]] && echo "ok: man renders $page(1)" ||
        fail "man $page: ${warnings:-no NAME line}"
done

printed="$("$root/usr/bin/quillon-voice" --version 2>&1)" || true
[[ "$printed" == "quillon-voice $version" ]] && echo "ok: the unpacked quillon-voice --version says $version" ||
    fail "quillon-voice --version: $printed"

for binary in usr/bin/QuillonVoice usr/bin/quillon-voice "$bundle_library" "$lv2/libQuillonVoice.so"; do
    unresolved="$(ldd "$root/$binary" 2>&1 | grep 'not found')" || true
    [[ -z "$unresolved" ]] || fail "$binary: $unresolved"
done
echo "ok: ldd checked the four binaries"

if ((failures)); then
    echo "$failures failure(s)"
    exit 1
fi
echo "package: ok"
