#!/bin/sh
# The viewer's "Create Extract file" under a virtual X display, as a user
# chooses it: the statement picked from the script, Alt+R and C in the
# window, the boxes answered by the script, Esc. Run through xvfb-run -a
# from the company tree:
#   vtre10_xvfb_extract.sh <vtre10> <CF key> <script> <transcript> <out>
# <out> receives the program's exit code.
program=$1 key=$2 script=$3 transcript=$4 out=$5
VT_UI_SCRIPT=$script VT_UI_TRANSCRIPT=$transcript "$program" DEM 01 "$key" 01 &
pid=$!
window=$(xdotool search --sync --name "Display Disk Output" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.7
xdotool key --window "$window" alt+r
sleep 0.5
xdotool key c
sleep 2
xdotool key --window "$window" Escape
wait $pid
echo $? > "$out"
