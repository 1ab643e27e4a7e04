#!/usr/bin/env bash
# Installs the build dependencies from Debian's packages (only what is missing) and builds the
# project into ./build (the release preset). Usage: scripts/setup.sh [extra cmake configure arguments]
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
    build-essential cmake ninja-build pkg-config ccache
    juce-modules-source juce-tools
    libfftw3-dev libflac-dev libvorbis-dev libogg-dev libebur128-dev libsndfile1-dev libsoxr-dev libtag1-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth x11-utils libx11-dev lilv-utils serdi sordi lv2-dev jalv jackd2 libjack-jackd2-dev ardour
    pipewire pipewire-bin pipewire-jack audacity
    clang libclang-rt-14-dev clang-format clang-tidy
    sox sndfile-programs alsa-utils pocketsphinx-testdata python3-numpy
    python3 man-db groff-base bsdextrautils desktop-file-utils appstream
    dpkg-dev file lintian mmdebstrap
    slurmctld slurmd slurm-client munge parallel jq
)

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    [[ $(id -u) -ne 0 ]] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Paths relative to the checkout, so that every clone and build folder shares the compiler cache.
export CCACHE_BASEDIR="$root"
cd "$root"
cmake --preset release "$@"
cmake --build --preset release -j "$(nproc)"
