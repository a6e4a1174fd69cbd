#!/bin/sh
# Pictures of the viewer's windows as a user sees them on a desktop: a
# window manager (openbox) on a virtual X display, the program worked with
# keystrokes, the whole screen taken after each step. Run through xvfb-run
# (with the screen size wanted) from the company tree:
#   vtre10_xvfb_desktop.sh <vtre10> <CF key> <file code> <prefix> <out>
# writes <prefix>main.png, insured.png, about.png, preferences.png,
# search.png, notfound.png, criteria.png, chooser.png, outputname.png;
# <out> receives the program's exit code.
program=$1 key=$2 code=$3 prefix=$4 out=$5
openbox >/dev/null 2>&1 &
wm=$!
sleep 1
"$program" ABC 01 "$key" "$code" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name "Display Disk Output" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
shot() {
  sleep 1
  import -window root "$prefix$1.png"
}
wait_for() {
  timeout 10 xdotool search --sync --onlyvisible --name "$1" >/dev/null 2>&1
}
shot main
xdotool key Next
shot insured
xdotool key F1
shot about
xdotool key Return
sleep 0.5
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key ctrl+p
shot preferences
xdotool key alt+a
sleep 0.5
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key ctrl+f
shot search
xdotool type ZZZ
xdotool key Return
shot notfound
xdotool key Return
sleep 0.5
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key alt+r
sleep 0.4
xdotool key r
sleep 0.4
xdotool key r
wait_for Criteria
shot criteria
xdotool key alt+k
wait_for "Select the fields"
shot chooser
xdotool key Return
shot outputname
xdotool key Escape
sleep 1
xdotool key Escape
sleep 1
xdotool windowactivate --sync "$window" 2>/dev/null
xdotool key --window "$window" Escape
sleep 1
kill "$pid" 2>/dev/null
wait "$pid"
echo $? > "$out"
kill "$wm" 2>/dev/null
