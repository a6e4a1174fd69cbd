#!/bin/sh
# Pictures of the windows a user meets, taken as a user works them: under a
# virtual X display with a window manager (which draws the title bars), the
# programs started from their command lines on the demo company, with no
# scripted answers, so every question is a real box on the screen. Run
# through xvfb-run from anywhere:
#   windows_xvfb_shots.sh <bin> <demo tree> <pictures> <tag>
# Pictures: <pictures>/<tag>-<window>.png, the whole screen. The title of
# each window goes to <pictures>/<tag>-titles.txt ("<window>=<title>"), the
# exit code of each program to <pictures>/<tag>-exits.txt ("<program>=<code>").
#
#   vtxx00-record  the file manager on the policy file, its first record
#   vtxx00-help    F1 there: the program's help
#   vtxx00-confirm Ctrl+G answered "12a": "Not a valid number"
#   vtxx00-saved   F10: "Record has been updated"
#   vtxx06-page    the print-file viewer on the demo's print file
#   vtxx06-print   its print dialog (Alt+P)
#   vtre16-end     the run window of a conversion of all files, ended
bin=$1 tree=$2 pictures=$3 tag=$4
titles="$pictures/$tag-titles.txt"
exits="$pictures/$tag-exits.txt"
: >"$titles"
: >"$exits"
cd "$tree" || exit 1

for wm in openbox icewm fluxbox jwm matchbox-window-manager twm; do
  if command -v "$wm" >/dev/null 2>&1; then
    "$wm" >/dev/null 2>&1 &
    break
  fi
done
sleep 1.5

# The first visible window whose title holds $1 (waits up to 30 seconds).
find_window() {
  timeout 30 xdotool search --sync --onlyvisible --name "$1" 2>/dev/null | head -n 1
}
focus() {
  xdotool windowactivate --sync "$1" 2>/dev/null || xdotool windowfocus --sync "$1"
}
# The screen as it is now, and the title of window $2.
shot() {
  sleep 0.8
  import -window root "$pictures/$tag-$1.png"
  echo "$1=$(xdotool getwindowname "$2")" >>"$titles"
}
press() {
  xdotool key "$@"
  sleep 0.7
}

# ---- The file manager -------------------------------------------------------
"$bin/vtxx00" DEM 01 DEMO PO &
pid=$!
w=$(find_window "demo/01")
focus "$w"
sleep 1
press Return
shot vtxx00-record "$w"
press F1
help=$(find_window "vtXX00 - Help")
shot vtxx00-help "$help"
focus "$help"
press Escape
focus "$w"
press ctrl+g
input=$(find_window "Record Number")
focus "$input"
press ctrl+a
xdotool type --delay 100 "12a"
press Return
box=$(find_window "Confirm")
shot vtxx00-confirm "$box"
press Escape
focus "$w"
press F10
box=$(find_window "Information")
shot vtxx00-saved "$box"
press Return
focus "$w"
press alt+x
wait "$pid"
echo "vtxx00=$?" >>"$exits"

# ---- The print-file viewer ----------------------------------------------------
"$bin/vtxx06" DEM 01 DEMO REPORT.PRN &
pid=$!
w=$(find_window "Graphic HP Output")
focus "$w"
sleep 1
shot vtxx06-page "$w"
press alt+p
shot vtxx06-print "$w"
press Tab Tab space
press ctrl+alt+x
wait "$pid"
echo "vtxx06=$?" >>"$exits"

# ---- The run window -----------------------------------------------------------
"$bin/vtre16" DEM 01 DEMO A -X &
pid=$!
w=$(find_window "Convert Disk Output")
# The conversion takes a moment; its end stays on the screen.
sleep 3
shot vtre16-end "$w"
focus "$w"
press Return
wait "$pid"
echo "vtre16=$?" >>"$exits"
exit 0
