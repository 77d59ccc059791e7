#!/usr/bin/env bash
# Sets up, builds, and runs the whole test suite headless: once in a normal
# build, once built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen

scripts/setup.sh test
(cd build && ctest --output-on-failure -j2)

BUILD_DIR=build-asan CMAKE_ARGS="-DKELVANTO_SANITIZE=ON" scripts/setup.sh test
(cd build-asan && ctest --output-on-failure -j2)
