#!/usr/bin/env bash
# Draws docs/recording.png: a recording of the simulated port by
# kelvanto-check-sim record, made while other programs write the port as a
# user would (kelvanto-check-sim pulse and set in turn, each a process of its
# own, as clicks in the window are), opened in GTKWave in a real X window
# (Xvfb). The ports are a set of their own (KELVANTO_SIM_PORT), so that the
# user's are left alone.
#   scripts/recording-picture.sh [OUT.png]     (after a build of kelvanto-check-sim)
set -euo pipefail
out=$(realpath -m "${1:-docs/recording.png}")
for tool in gtkwave Xvfb xdotool import; do
    command -v $tool >/dev/null || { echo "recording-picture.sh needs $tool: scripts/setup.sh test" >&2; exit 1; }
done
sim=$(realpath build/bin/kelvanto-check-sim)
work=$(mktemp -d)
app="" xvfb="" record=""
display=:$((90 + RANDOM % 100))
trap 'kill $app $xvfb $record 2>/dev/null || true; rm -rf "$work"' EXIT
export KELVANTO_SIM_PORT=$work/ports/picture

# From the first acknowledge pulse on pin 10 (pin 16 through the plug), until
# sixteen edges: pulses on pin 10, Busy on pin 11 (pin 17) turned and turned
# back, a short pulse on pin 15 (Data bit 0). Times are those of the
# programs, which start one after another.
cd "$work"
"$sim" record -o kelvanto-sim.vcd --trigger 10:fall --pre 3ms --edges 16 >/dev/null &
record=$!
while kill -0 $record 2>/dev/null; do
    for step in "pulse pin=16 2ms" "set pin=17:high" "pulse data=1 1ms" "pulse pin=16 2ms" "set pin=17:low"; do
        if kill -0 $record 2>/dev/null; then "$sim" $step >/dev/null; fi
    done
done
wait $record
record=""

cat >show.tcl <<'TCL'
set names {}
for {set i 0} {$i < [gtkwave::getNumFacs]} {incr i} { lappend names [gtkwave::getFacName $i] }
gtkwave::addSignalsFromList $names
gtkwave::/Time/Zoom/Zoom_Full
TCL
Xvfb "$display" -screen 0 1000x290x24 -nolisten tcp &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
gtkwave --dark -S show.tcl kelvanto-sim.vcd >/dev/null 2>&1 & # named as it is: the title shows it
app=$!
win=""
for _ in $(seq 100); do
    win=$(xdotool search --name 'GTKWave' 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    sleep 0.1
done
xdotool windowmove "$win" 0 0 windowsize "$win" 1000 290
sleep 2
import -window root "$out"
echo "$out"
