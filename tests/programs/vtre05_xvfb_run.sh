#!/bin/sh
# Runs the main menu under a virtual X display and works it with keystrokes
# as a user would: "N7 &Menu" (Alt+M), an item counted from the end of that
# menu (<from end> times Up), a picture of the docked run menu, F10, a
# picture after the run, then "E&xit" from the "&File" menu. Run through
# xvfb-run -a:
#   vtre05_xvfb_run.sh <vtre05> <picture prefix> <out> <from end> <parameter>...
# The questions are answered from VT_UI_SCRIPT; <out> receives the exit
# code; <picture prefix>-menu.png and <picture prefix>-after.png the pictures.
program=$1 prefix=$2 out=$3 fromEnd=$4
shift 4
"$program" "$@" &
pid=$!
# Every xdotool call is bounded: a program that ended leaves nothing to
# wait for.
window=$(timeout 30 xdotool search --sync --onlyvisible --name "Main Menu" | head -n 1)
timeout 10 xdotool windowfocus --sync "$window"
sleep 1
press() {
  kill -0 $pid 2>/dev/null || return
  timeout 10 xdotool key --window "$window" "$1"
  sleep 0.6
}
press alt+m
n=0
while [ $n -lt "$fromEnd" ]; do
  press Up
  n=$((n + 1))
done
press Return
sleep 0.5
timeout 10 import -window "$window" "$prefix-menu.png"
press F10
# The run ends with the completion box (answered by the script) and the
# window restored.
i=0
while [ $i -lt 120 ] && ! grep -q "completed\|failed to complete" "$VT_UI_TRANSCRIPT" 2>/dev/null; do
  sleep 0.5
  i=$((i + 1))
done
sleep 1
if kill -0 $pid 2>/dev/null; then
  timeout 10 xdotool windowfocus --sync "$window" 2>/dev/null
  timeout 10 import -window "$window" "$prefix-after.png"
fi
press alt+f
press Up
press Return
# A program that does not end after "E&xit" is stopped and fails the test.
( sleep 30; kill $pid 2>/dev/null ) &
guard=$!
wait $pid
echo $? > "$out"
kill $guard 2>/dev/null
