#!/usr/bin/env bash
# Builds the release preset (through scripts/setup.sh, which installs what is missing) and makes
# the Debian package with cpack in build/. Usage: scripts/package.sh [extra cmake configure arguments]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/setup.sh" "$@"
cd "$root/build"
log="$(cpack)"
echo "$log"
package="$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$log")"
[[ -f "$package" ]] || {
    echo "cpack named no package" >&2
    exit 1
}
cat <<MSG

Package: $package
Install it with: sudo apt install $package
Remove it with:  sudo apt remove quillon-voice
MSG
