#!/usr/bin/env bash
# Sets up, builds, and runs the whole test suite headless: once in a normal
# build, once built with AddressSanitizer and UndefinedBehaviorSanitizer; the
# hardware port library's tests once more with ThreadSanitizer; and builds the
# programs once more with a multi-config generator.
#   scripts/test.sh [all]    every build (the default)
#   scripts/test.sh normal   the normal build alone (make test TEST_BUILDS=normal;
#                            scripts/test-in-debian.sh runs this in another release)
set -euo pipefail
cd "$(dirname "$0")/.."
export QT_QPA_PLATFORM=offscreen
builds=${1:-all}
case "$builds" in
all | normal) ;;
*) echo "usage: $0 [all|normal]" >&2; exit 2 ;;
esac

# build/ is configured for /usr, as the Debian package is (install.deb makes
# it); build-asan/ keeps the default /usr/local, so install.guide checks a
# prefix other than /usr there.
CMAKE_ARGS=-DCMAKE_INSTALL_PREFIX=/usr scripts/setup.sh test
(cd build && ctest --output-on-failure -j2)
[ "$builds" = all ] || exit 0

# Any CMake generator builds the program: with Ninja Multi-Config the
# programs, a window test and the close probe, in a tree of their own per
# configuration; the program then starts from that tree on its own port
# library.
cmake -S . -B build-ninja -G "Ninja Multi-Config" >/dev/null
cmake --build build-ninja --config RelWithDebInfo -j"$(nproc)" \
    --target kelvanto kelvanto-sim tst_monitoring kelvanto_closeprobe
(cd build-ninja && ctest -C RelWithDebInfo --output-on-failure -R '^tst_monitoring$')
tests/install/run_offscreen.sh build-ninja/RelWithDebInfo \
    build-ninja/tests/RelWithDebInfo/libkelvanto_closeprobe.so

# The port library's claim keeper and its threads, and the simulated ports'
# shared file with many writers and readers, under ThreadSanitizer: the tests
# of tests/hw and tst_simportfile alone, in a tree of their own (any report
# fails its test). Without address-space randomisation: GCC 12's
# ThreadSanitizer cannot map its shadow memory where a kernel randomises more
# bits than it expects.
cmake -S . -B build-tsan -DKELVANTO_SANITIZE_THREAD=ON >/dev/null
cmake --build build-tsan -j"$(nproc)" --target kelvanto_hw_tests kelvanto_sim_tests
(cd build-tsan && setarch "$(uname -m)" -R ctest --output-on-failure -j2 -L '^(hw|sim)$')

# On top of the defaults (LeakSanitizer included): use of a stack frame after
# return, the order of static initialization; undefined behaviour stops the
# test with a stack trace.
BUILD_DIR=build-asan CMAKE_ARGS="-DKELVANTO_SANITIZE=ON" scripts/setup.sh test
(cd build-asan &&
    ASAN_OPTIONS=detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --output-on-failure -j2)
