#!/usr/bin/env bash
# A host that finds two copies of the bundle (a package in /usr/lib/lv2 and a build in ~/.lv2, say)
# may take the plug-in from one copy of the library and its window from the other. The validation
# host does just that when a copy sits in its home folder's .lv2: it opens and closes the window
# with the plug-in running, which crashed when the window's copy drove the other copy's instance.
# Usage: lv2-two-copies.sh BUNDLE VALIDATE (the quillon-validate program); run under a display.
set -u
bundle="$(cd "$1" && pwd)" || exit 1
validate="$2"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
mkdir "$home/.lv2"
cp -r "$bundle" "$home/.lv2/"
HOME="$home" "$validate" --plugin "$bundle" --display --check lifecycle,threads --verbose >"$home/log" 2>&1
status=$?
cat "$home/log"
grep -q "Duplicate plugin" "$home/log" || { echo "FAIL: the validation host did not find the second copy"; exit 1; }
((status == 0)) || { echo "FAIL: the validation host failed with two copies of the library loaded"; exit 1; }
echo "two copies of the library in one host: the window opened and closed, no crash"
