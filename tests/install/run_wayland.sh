#!/usr/bin/env bash
# run_wayland.sh BIN PROBE FINDIMAGE [OUT.png]: runs kelvanto-sim as a native
# client of a real Wayland compositor (weston's headless backend, software
# rendering, a socket and runtime folder of its own) and checks that its
# window's client pixels equal those it shows on an X server (Xvfb), that the
# window keeps its fixed size, that nothing is written to standard error, and
# that a close ends it with status 0. Then the start-up message: over a port
# library that reaches no port it shows on Wayland too. OUT.png, when given,
# receives the compositor's screenshot (title bar with Qt's decoration).
# KELVANTO_TEST_SCALE=2 runs it all on a desktop scaled to 200 %: weston's
# output scale 2, and on X11 the same ratio by QT_SCALE_FACTOR.
source "$(dirname "$0")/common.sh"
bin=$1 probe=$2 findimage=$3 shot_out=${4:-}
scale=${KELVANTO_TEST_SCALE:-1}
# The X server's screen in device pixels, room for the window at the scale
# (weston's output is 1024 x 768 at any scale, in its own pixels).
width=$((1024 * scale)) height=$((768 * scale))
x11_scale=()
[ "$scale" = 1 ] || x11_scale=(QT_SCALE_FACTOR="$scale")
nodriver=$(dirname "$probe")/nodriver/plain
limit=30
need weston weston
need weston-screenshooter weston
need Xvfb xvfb
need import imagemagick
ls /usr/lib/*/qt6/plugins/platforms/libqwayland-generic.so >/dev/null 2>&1 \
    || skip "Qt's Wayland platform is missing (Debian package qt6-wayland)"

work=$(mktemp -d)
chmod 700 "$work"
pids=()
cleanup() {
    local p
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
sanitizer_options
preload=$(probe_preload "$bin" "$probe")

# wait_for FILE PATTERN: until FILE holds a line matching PATTERN.
wait_for() {
    for _ in $(seq $((limit * 20))); do
        grep -q "$2" "$1" 2>/dev/null && return 0
        sleep 0.05
    done
    cat "$1"
    fail "timed out waiting for '$2'"
}

# The X11 picture: the client area on a bare Xvfb display.
display=:$((200 + $$ % 500))
Xvfb "$display" -screen 0 "${width}x${height}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
env -u WAYLAND_DISPLAY -u LD_LIBRARY_PATH DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" \
    "${x11_scale[@]}" KELVANTO_PROBE=watch LD_PRELOAD="$preload" "$bin" >"$work/x11.out" 2>&1 &
x11=$!
pids+=($x11)
wait_for "$work/x11.out" '^probe: window shown'
win=$(DISPLAY=$display xdotool search --name '^Kelvanto$' | head -n1)
sleep 0.5 # the first paint after the expose
DISPLAY=$display import -window "$win" "$work/x11.png"
kill "$x11"
# Found in the compositor's screenshot below, this shows the client drawing
# at the output's scale itself, as sharp as on X11: not enlarged by weston.
size=$(identify -format '%wx%h' "$work/x11.png")
[ "$size" = "$((475 * scale))x$((395 * scale))" ] || fail "the X11 window is $size device pixels at scale $scale"

# The compositor.
socket=kelvanto-test-$$
runtime=$work/runtime
mkdir -m 700 "$runtime"
# No animations: a window fading in would be caught half blended with the
# desktop behind it.
cat >"$work/weston.ini" <<'INI'
[shell]
animation=none
close-animation=none
startup-animation=none
focus-animation=none
INI
timeout $((limit * 4)) env XDG_RUNTIME_DIR="$runtime" weston --config="$work/weston.ini" \
    --backend=headless-backend.so --use-pixman \
    --socket="$socket" --width=1024 --height=768 --scale="$scale" --debug --idle-time=0 >"$work/weston.log" 2>&1 &
pids+=($!)
for _ in $(seq $((limit * 20))); do [ -S "$runtime/$socket" ] && break; sleep 0.05; done
[ -S "$runtime/$socket" ] || { cat "$work/weston.log"; fail "weston did not start"; }

wayland=(env -u DISPLAY -u LD_LIBRARY_PATH XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket"
         QT_QPA_PLATFORM=wayland)

"${wayland[@]}" KELVANTO_PROBE=watch LD_PRELOAD="$preload" "$bin" >"$work/wl.out" 2>"$work/wl.err" &
app=$!
pids+=($app)
wait_for "$work/wl.out" '^probe: window shown'
grep -q 'probe: window shown: title "Kelvanto", object TfrmMain, 475x395' "$work/wl.out" \
    || fail "the window is not 475x395 on Wayland: $(grep 'window shown' "$work/wl.out")"
sleep 0.5
(cd "$work" && "${wayland[@]}" timeout $limit weston-screenshooter) || fail "weston-screenshooter failed"
shot=$(ls "$work"/wayland-screenshot-*.png | head -n1)
[ -n "$shot" ] || fail "no screenshot from weston"
[ -z "$shot_out" ] || cp "$shot" "$shot_out"
at=$("$findimage" "$shot" "$work/x11.png") || fail "the X11 client pixels are not in the Wayland screenshot"
ok "the client pixels on Wayland equal those on X11 (at $at in the compositor's picture)"

kill -0 "$app" || fail "the program ended by itself"
kill -TERM "$app" # as a Wayland session ends its clients
rc=0
wait "$app" || rc=$?
[ $rc -eq 0 ] || { cat "$work/wl.err"; fail "exit status $rc on Wayland"; }
if [ -s "$work/wl.err" ]; then
    cat "$work/wl.err"
    fail "the program wrote to standard error on Wayland"
fi
ok "nothing on standard error; ended with 0"

# The close probe closes the window: the program ends by itself with 0; and
# the start-up message over a port library that reaches no port.
# timeout stands outside the preload: only the program takes the probe and,
# in a sanitizer build, the sanitizer runtime (timeout under LeakSanitizer hangs).
rc=0
timeout $limit "${wayland[@]}" LD_PRELOAD="$preload" "$bin" >"$work/close.out" 2>&1 || rc=$?
cat "$work/close.out"
[ $rc -eq 0 ] || fail "exit status $rc after the close on Wayland"
grep -q '^probe: closing the window' "$work/close.out" || fail "the window was not closed"
ok "a close ends the program with 0 on Wayland"

rc=0
timeout $limit "${wayland[@]}" LD_LIBRARY_PATH="$nodriver" LD_PRELOAD="$preload" "$bin" >"$work/msg.out" 2>&1 || rc=$?
cat "$work/msg.out"
grep -q '^probe: message box: title "Kelvanto"' "$work/msg.out" || fail "no start-up message on Wayland"
[ $rc -eq 1 ] || fail "exit status $rc after the start-up message, not 1"
ok "the start-up message shows on Wayland"
