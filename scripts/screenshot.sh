#!/usr/bin/env bash
# Takes a screenshot of the program in a real X window (Xvfb):
#   scripts/screenshot.sh OUT.png [program] [xdotool steps...]
# Each step is passed to xdotool after the window is up, e.g.
#   "mousemove --window %w 100 100 click 1"  (%w is the window id)
set -euo pipefail
command -v import >/dev/null || { echo "screenshot.sh needs import: apt-get install imagemagick" >&2; exit 1; }
out=$1; shift
program=${1:-build/bin/kelvanto-sim}; shift || true
display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 640x480x24 -nolisten tcp &
xvfb=$!
trap 'kill $app $xvfb 2>/dev/null || true' EXIT
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
QT_QPA_PLATFORM=xcb "$program" &
app=$!
win=""
for _ in $(seq 100); do
    win=$(xdotool search --name '^Kelvanto$' 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
sleep 0.5
for step in "$@"; do
    eval "xdotool ${step//%w/$win}"
    sleep 0.3
done
import -window root "$out"
