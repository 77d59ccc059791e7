#!/usr/bin/env bash
# Sets up, builds, and runs the whole test suite headless: once in a normal
# build, once built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen

scripts/setup.sh test
(cd build && ctest --output-on-failure -j2)

# On top of the defaults (LeakSanitizer included): use of a stack frame after
# return, the order of static initialization; undefined behaviour stops the
# test with a stack trace.
BUILD_DIR=build-asan CMAKE_ARGS="-DKELVANTO_SANITIZE=ON" scripts/setup.sh test
(cd build-asan &&
    ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j2)
