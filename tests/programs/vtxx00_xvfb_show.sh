#!/bin/sh
# Starts the file manager on a data file under a virtual X display, chooses
# the first key of the list with Enter, takes a picture of the record shown
# and ends the program with Alt+X. Run through xvfb-run -a from the company
# tree:
#   vtxx00_xvfb_show.sh <vtxx00> <window name> <picture> <out> <parameter>...
# <out> receives the exit code.
program=$1 name=$2 picture=$3 out=$4
shift 4
"$program" "$@" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name "$name" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 1
xdotool key --window "$window" Return
sleep 1.5
import -window "$window" "$picture"
xdotool key --window "$window" alt+x
sleep 0.5
wait "$pid"
echo $? >"$out"
