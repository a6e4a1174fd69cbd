#!/bin/sh
# Runs the file manager under a virtual X display and works it with
# keystrokes as a user would. Run through xvfb-run -a from the company tree:
#   vtxx00_xvfb_run.sh <vtxx00> <picture> <out> <keys> <parameter>...
# <keys> names the key sequence:
#   edit      "abc" typed into the key list, Ctrl+G (the script answers the
#             record number), F10, Ctrl+H (picture of the key list), Alt+X
#   readonly  Ctrl+G, Ctrl+D, F10, Ctrl+K, Alt+X
#   fields    the third key chosen in the list, Down to the second field,
#             1234567 typed (picture of page "1"), Page Down, "Jan 5, 2003"
#             typed (picture of page "2" beside the first, "_2" added to its
#             name), F10, Alt+X
#   stale     Ctrl+G, record $VTXX00_RECORD typed into the question's box
#             and Enter; then the command $VTXX00_BETWEEN runs (another
#             program changes the record shown); F10, picture of the whole
#             screen (the answer to the save), Enter, Alt+X
# The questions are answered from VT_UI_SCRIPT (without one they are real
# boxes, worked by keys as well); <out> receives the exit code. The window
# is found by $VTXX00_WINDOW in its caption (default "testcf").
program=$1 picture=$2 out=$3 keys=$4
shift 4
"$program" "$@" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name "${VTXX00_WINDOW:-testcf}" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 1
press() {
  xdotool key --window "$window" "$1"
  sleep 0.6
}
case $keys in
edit)
  xdotool type --window "$window" --delay 150 abc
  sleep 0.5
  press ctrl+g
  press F10
  press ctrl+h
  sleep 0.5
  import -window "$window" "$picture"
  press alt+x
  ;;
fields)
  press Down
  press Down
  press Return
  sleep 1
  press Down
  xdotool type --window "$window" --delay 120 1234567
  sleep 0.5
  import -window "$window" "$picture"
  press Next
  xdotool type --window "$window" --delay 120 "Jan 5, 2003"
  sleep 0.5
  import -window "$window" "${picture%.png}_2.png"
  press F10
  press alt+x
  ;;
stale)
  # Pressed and released through the server: a release sent to the main
  # window after the box took the keys would leave the key held, and the
  # box would fill with its repeats.
  xdotool key ctrl+g
  sleep 0.6
  # The question's box up before the number is typed (a loaded machine
  # may take more than a second to show it).
  tries=0
  until xdotool search --onlyvisible --name "Record Number" >/dev/null 2>&1 || [ $tries -ge 60 ]; do
    sleep 0.5
    tries=$((tries + 1))
  done
  sleep 0.5
  xdotool type --delay 150 "$VTXX00_RECORD"
  xdotool key Return
  sleep 1
  sh -c "$VTXX00_BETWEEN"
  # The box gone, the main window takes the keys again.
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  sleep 0.5
  press F10
  sleep 1.5
  import -window root "$picture"
  xdotool key Return
  sleep 0.6
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  press alt+x
  ;;
readonly)
  press ctrl+g
  press ctrl+d
  press F10
  press ctrl+k
  sleep 0.3
  import -window "$window" "$picture"
  press alt+x
  ;;
esac
# A window the keys went astray in (a box still open) would wait for ever:
# the program is ended after two minutes and its exit code tells the test.
( sleep 120; kill "$pid" 2>/dev/null ) >/dev/null 2>&1 &
watchdog=$!
wait $pid
echo $? > "$out"
kill "$watchdog" 2>/dev/null
