#!/usr/bin/env bash
# Installs the Debian packages Kelvanto needs that are missing, then configures
# and builds it in build/ (or $BUILD_DIR).
#   scripts/setup.sh run    what building and running the program needs
#   scripts/setup.sh test   that, plus what the test suite needs
set -euo pipefail
cd "$(dirname "$0")/.."

# libxcb1-dev: the window asks an X11 window manager for its frame before it
# first appears, so it can be centred with it. scdoc: the build makes the
# manual pages from their sources with it, so that every build tree installs
# the same files. qt6-wayland: Qt's Wayland platform, so that the program runs
# as a native client where the session is Wayland (without it and without an
# X server, Qt aborts). nlohmann-json3-dev: kelvanto-check writes its JSON
# with it, so that any bytes a port library names come out as valid JSON.
packages=(cmake make g++ qt6-base-dev libxcb1-dev fonts-wine scdoc qt6-wayland nlohmann-json3-dev)
if [ "${1:-run}" = test ]; then
    # clang, libclang-rt-dev (its sanitizer runtimes; both follow the
    # release's default clang): fuzz targets; clang-format-19: the format
    # test, by the major both Debian 12 and 13 have, and clang-format (the
    # release's default major), which must agree with it; xvfb, xauth: the
    # real-window tests (xdotool drives scripts/screenshot.sh); openbox: a
    # window manager for the real-window tests of where the framed window and
    # the driver message are placed;
    # desktop-file-utils, appstream, dpkg-dev, file: the packaging tests;
    # lintian: the package test checks the .deb with it;
    # qemu-system-x86, busybox-static, cpio: the tests on a real kernel's
    # parport drivers in a QEMU guest (tests/qemu; the kernel itself is only
    # downloaded and unpacked into the build tree, never installed), xz-utils,
    # zstd: the kernel's modules may come compressed with either;
    # ninja-build: the build with a multi-config generator (Ninja Multi-Config);
    # weston: a real Wayland compositor (its headless backend) for the test of
    # the window as a native Wayland client; imagemagick: that test compares
    # the Wayland and X11 screenshots of the window with it;
    # python3-pyatspi (with at-spi2-core and dbus): reading the window's
    # accessibility tree over AT-SPI as a screen reader does
    # (tests/atspi_tree.py).
    packages+=(clang libclang-rt-dev clang-format clang-format-19 xvfb xauth xdotool openbox desktop-file-utils appstream
               dpkg-dev file lintian qemu-system-x86 busybox-static cpio xz-utils zstd ninja-build weston imagemagick
               python3-pyatspi at-spi2-core dbus)
    # sigrok-cli, gtkwave: the programs that must read kelvanto-check record's
    # files (tests/check/tst_record.cpp: sigrok-cli, vcd2fst and fst2vcd).
    packages+=(sigrok-cli gtkwave)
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
