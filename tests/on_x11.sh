#!/usr/bin/env bash
# on_x11.sh [--openbox] PROGRAM [ARGS...]: runs PROGRAM with Qt's xcb platform
# on a fresh Xvfb display of 1024x768, under the openbox window manager when
# asked, so that a test sees where a real X server and a real window manager
# put its windows. Exit code 77 (a skip for ctest) when a tool is missing.
set -euo pipefail
need() { command -v "$1" >/dev/null 2>&1 || { echo "SKIP: $1 is missing (Debian package $2)"; exit 77; }; }
need xvfb-run xvfb
need xauth xauth
if [ "${1:-}" = --openbox ]; then
    need openbox openbox
fi
if [ "${1:-}" != --inside ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" "$0" --inside "$@"
fi
shift
if [ "$1" = --openbox ]; then
    shift
    ready=$(mktemp -u)
    openbox --startup "touch $ready" >/dev/null 2>&1 &
    wm=$!
    trap 'kill $wm 2>/dev/null || true; rm -f "$ready"' EXIT
    for _ in $(seq 300); do
        [ -e "$ready" ] && break
        kill -0 $wm 2>/dev/null || { echo "FAIL: openbox did not start"; exit 1; }
        sleep 0.05
    done
    [ -e "$ready" ] || { echo "FAIL: openbox did not come up"; exit 1; }
fi
rc=0
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@" || rc=$?
exit $rc
