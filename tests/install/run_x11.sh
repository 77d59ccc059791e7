#!/usr/bin/env bash
# run_x11.sh PREFIX WMCLOSE: starts the installed kelvanto-sim on an Xvfb
# display (Qt's xcb platform), waits for its main window to be mapped and
# closes it with WM_DELETE_WINDOW, exactly what a window manager's close
# button sends; the program must then end by itself with exit code 0. Its
# WM_CLASS must match the StartupWMClass of its desktop entry. It is started
# with options that Qt's xcb platform would act on: the program takes no
# command line, so its window keeps its own title.
source "$(dirname "$0")/common.sh"
if [ "${1:-}" != --inside ]; then
    need xvfb-run xvfb
    need xauth xauth
    exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$0" --inside "$@"
fi
shift
prefix=$1 wmclose=$2
bin=$prefix/bin/kelvanto-sim
limit=30

out=$(mktemp) wm=$(mktemp) runtime=$(mktemp -d)
trap 'rm -rf "$out" "$wm" "$runtime"' EXIT
sanitizer_options
preload=$(sanitizer_preload "$bin" "$(dirname "$wmclose")")
env -u LD_LIBRARY_PATH -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$runtime" \
    LD_PRELOAD="$preload" "$bin" -title Other -reverse -style Windows >"$out" 2>&1 &
pid=$!
wrc=0
"$wmclose" "$pid" "$limit" >"$wm" 2>&1 || wrc=$?
cat "$wm"
if [ $wrc -ne 0 ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    cat "$out"
    fail "no window of kelvanto-sim to close"
fi
for _ in $(seq $((limit * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    cat "$out"
    fail "kelvanto-sim was still running $limit s after WM_DELETE_WINDOW"
fi
rc=0
wait "$pid" || rc=$?
cat "$out"
[ $rc -eq 0 ] || fail "kelvanto-sim ended with exit code $rc after the close"
grep -q 'title "Kelvanto"' "$wm" || fail "the window is not titled Kelvanto"

wmclass=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/hu.kelvanto.Kelvanto.Sim.desktop")
grep -q "class $wmclass/" "$wm" || fail "WM_CLASS differs from the desktop entry's StartupWMClass=$wmclass"
ok "window mapped, closed by WM_DELETE_WINDOW, program ended with 0; WM_CLASS $wmclass"
