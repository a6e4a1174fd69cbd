#!/bin/sh
# Starts the file manager on a data file under a virtual X display and takes
# a picture, then ends the program with Alt+X. Run through xvfb-run -a from
# the company tree:
#   vtxx00_xvfb_show.sh <vtxx00> <window name> <what> <picture> <out> <parameter>...
# <what>:
#   record    the first key of the list chosen with Enter: the record shown
#   techinfo  Utility Options > Display Technical Information (Alt+U, T): the
#             window "Technical Information"; the program is then ended by
#             its process id (no window manager closes the window)
#   copy      Utility Options > Copy from other File (Alt+U, C): the file
#             from the script, every key of the form's list chosen (Ctrl+A),
#             Enter twice (keep the chosen keys, copy them), the questions
#             answered from the script; picture of the window afterwards
# <out> receives the exit code.
program=$1 name=$2 what=$3 picture=$4 out=$5
shift 5
"$program" "$@" &
pid=$!
window=$(xdotool search --sync --onlyvisible --name "$name" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
sleep 1
case $what in
record)
  xdotool key --window "$window" Return
  sleep 1.5
  import -window "$window" "$picture"
  ;;
copy)
  xdotool key --window "$window" alt+u
  sleep 0.6
  xdotool key --window "$window" c
  form=$(timeout 20 xdotool search --sync --onlyvisible --name "Copy Records from another File" | head -n 1)
  sleep 1
  if [ -n "$form" ]; then
    xdotool key --window "$form" ctrl+a
    sleep 0.5
    xdotool key --window "$form" Return
    sleep 0.8
    xdotool key --window "$form" Return 2>/dev/null
    sleep 1.5
  fi
  # The form is gone (the last key's release may find no window); the main
  # window takes the keys again.
  window=$(xdotool search --onlyvisible --name "$name" | head -n 1)
  xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
  sleep 0.5
  import -window "$window" "$picture"
  ;;
techinfo)
  xdotool key --window "$window" alt+u
  sleep 0.6
  xdotool key --window "$window" t
  info=$(timeout 20 xdotool search --sync --onlyvisible --name "Technical Information" | head -n 1)
  sleep 1.5
  [ -n "$info" ] && import -window "$info" "$picture"
  kill "$pid"
  wait "$pid"
  echo $? >"$out"
  exit 0
  ;;
esac
xdotool key --window "$window" alt+x
sleep 0.5
wait "$pid"
echo $? >"$out"
