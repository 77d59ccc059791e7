#!/usr/bin/env bash
# on_x11.sh [--openbox] PROGRAM [ARGS...]: runs PROGRAM with Qt's xcb platform
# on a fresh Xvfb display of 1024x768, under the openbox window manager when
# asked, so that a test sees where a real X server and a real window manager
# put its windows. Exit code 77 (a skip for ctest) when a tool is missing.
source "$(dirname "$0")/install/common.sh"
if [ "${1:-}" != --inside ]; then
    need xvfb-run xvfb
    need xauth xauth
    [ "${1:-}" != --openbox ] || need openbox openbox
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
        kill -0 $wm 2>/dev/null || fail "openbox did not start"
        sleep 0.05
    done
    [ -e "$ready" ] || fail "openbox did not come up"
fi
sanitizer_options
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb "$@"
