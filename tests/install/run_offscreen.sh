#!/usr/bin/env bash
# run_offscreen.sh PREFIX PROBE: starts the installed kelvanto-sim on Qt's
# offscreen platform with the close probe preloaded. The probe waits for the
# main window to be shown, reports it and the port library in use, then
# closes the window as a window manager would; the program must then end by
# itself with exit code 0, within the time limit.
source "$(dirname "$0")/common.sh"
prefix=$1 probe=$2
bin=$prefix/bin/kelvanto-sim
limit=60

out=$(mktemp)
trap 'rm -f "$out"' EXIT
run_probed "$out" $limit "$bin" "$probe"
cat "$out"
[ $rc -ne 124 ] || fail "kelvanto-sim was still running after $limit s"
grep -q '^probe: loaded' "$out" || fail "the probe did not load"
grep -q '^probe: window shown: title "Kelvanto", object TfrmMain' "$out" \
    || fail "the main window did not come up"
loaded=$(sed -n 's/^probe: port library //p' "$out")
[ -n "$loaded" ] && [ "$(realpath "$loaded")" = "$(realpath "$prefix/lib/kelvanto/sim/libio.so")" ] \
    || fail "the port library in use is '$loaded', not the installed lib/kelvanto/sim/libio.so"
grep -q '^probe: close event delivered' "$out" || fail "the close event was not delivered"
[ $rc -eq 0 ] || fail "kelvanto-sim ended with exit code $rc after the close"
ok "window shown, closed, program ended with 0; port library $loaded"
