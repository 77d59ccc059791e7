#!/usr/bin/env bash
# Draws docs/recording.png: a recording by kelvanto-check record, opened in
# GTKWave in a real X window (Xvfb). The port is the test library whose
# Status follows a scripted timeline (tests/check/timelineio.cpp): a switch
# on pin 11 that bounces before it closes, acknowledge pulses on pin 10, a
# line on pin 12 that rises after the switch closed, pin 13 falling at the
# end.
#   scripts/recording-picture.sh [OUT.png]     (after a build of tst_record)
set -euo pipefail
out=${1:-docs/recording.png}
for tool in gtkwave Xvfb xdotool import; do
    command -v $tool >/dev/null || { echo "recording-picture.sh needs $tool: scripts/setup.sh test" >&2; exit 1; }
done
work=$(mktemp -d)
app="" xvfb=""
display=:$((90 + RANDOM % 100))
trap 'kill $app $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT

# The timeline counts reads (about 100 to a microsecond; the first few
# million go to the program's measure of the port), so that no edge is lost
# however busy the machine is; the times in the file are the clock's, as
# always, and a pause of the program shows as a marked gap.
# Microseconds:pin:level, in order; each becomes reads:Status byte.
changes="500:10:0 540:10:1 2500:10:0 2540:10:1
         3000:11:1 3090:11:0 3180:11:1 3330:11:0 3400:11:1 3520:11:0 3560:11:1
         4500:10:0 4540:10:1 6000:12:1 6500:10:0 6540:10:1 8500:10:0 8540:10:1 9500:13:0"
declare -A level=([10]=1 [11]=0 [12]=0 [13]=1)
status() { printf %02x $((level[10] << 6 | !level[11] << 7 | level[12] << 5 | level[13] << 4 | 8)); }
timeline=0:$(status)
for change in $changes; do
    IFS=: read -r us pin high <<<"$change"
    level[$pin]=$high
    timeline+=",$((4000000 + us * 100)):$(status)"
done
LD_LIBRARY_PATH=build/tests/check/timeline KELVANTO_TEST_TIMELINE=$timeline KELVANTO_TEST_TIMELINE_CLOCK=reads \
    build/bin/kelvanto-check-sim record -o "$work/switch.vcd" --trigger 11:rise --pre 2500us --edges 15

cat >"$work/show.tcl" <<'TCL'
set names {}
for {set i 0} {$i < [gtkwave::getNumFacs]} {incr i} { lappend names [gtkwave::getFacName $i] }
gtkwave::addSignalsFromList $names
gtkwave::/Time/Zoom/Zoom_Full
TCL
Xvfb "$display" -screen 0 1000x290x24 -nolisten tcp &
xvfb=$!
export DISPLAY=$display
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
gtkwave --dark -S "$work/show.tcl" "$work/switch.vcd" >/dev/null 2>&1 &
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
