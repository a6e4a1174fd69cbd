#!/bin/sh
# Runs the viewer under a virtual X display and works it with keystrokes as
# a user would. Run through xvfb-run -a from the company tree:
#   vtre10_xvfb_run.sh <vtre10> <script> <transcript> <picture> <out>
# Keys: PgDn twice, Ctrl+F (the script answers the policy number), Esc.
# <out> receives the program's exit code; <picture> a snapshot of the window
# taken by a second run with VT_SNAPSHOT.
program=$1 script=$2 transcript=$3 picture=$4 out=$5
VT_UI_SCRIPT=$script VT_UI_TRANSCRIPT=$transcript "$program" ABC 01 TESTCF AB &
pid=$!
window=$(xdotool search --sync --name "Display Disk Output" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key --window "$window" Next
sleep 0.3
xdotool key --window "$window" Next
sleep 0.3
xdotool key --window "$window" ctrl+f
sleep 0.5
xdotool key --window "$window" Escape
wait $pid
echo $? > "$out"
VT_UI_SCRIPT=$script VT_UI_TRANSCRIPT=$transcript.snapshot VT_SNAPSHOT=$picture "$program" ABC 01 TESTCF AB
