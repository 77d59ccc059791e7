#!/usr/bin/env bash
# Installs the Debian packages Kelvanto needs that are missing, then configures
# and builds it in build/ (or $BUILD_DIR).
#   scripts/setup.sh run    what building and running the program needs
#   scripts/setup.sh test   that, plus what the test suite needs
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ qt6-base-dev fonts-wine)
if [ "${1:-run}" = test ]; then
    # clang: fuzz targets; xvfb, xauth: the real-window tests (xdotool drives
    # scripts/screenshot.sh);
    # desktop-file-utils, appstream, dpkg-dev, file: the packaging tests;
    # ninja-build: the build with a multi-config generator (Ninja Multi-Config).
    packages+=(clang libclang-rt-14-dev xvfb xauth xdotool desktop-file-utils appstream dpkg-dev file ninja-build)
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=${BUILD_DIR:-build}
cmake -S . -B "$build" ${CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"
