#!/bin/sh
# The demo's main menu under a virtual X display with a window manager
# (openbox), worked with keystrokes as a user works it. Run through
# xvfb-run -a, in the folder of the company's tree:
#   vtre05_xvfb_demo.sh <scene> <pictures> <out> <vtre05> <parameter>...
# Scenes:
#   run   "N7 &Menu" (Alt+M), its first item (the monthly run), F10 (a box
#         a step's program shows on the way gets Return); once the
#         box that ends the run is up, a picture of the screen
#         (<pictures>-box.png), Return, a picture of the main menu
#         (<pictures>-after.png); Ctrl+Alt+X ("E&xit") ends the menu.
#   keys  the print viewer (its item is the menu's last): Ctrl+Alt+X held in
#         the viewer's window, so that the X is let go in the main menu's;
#         F1 (Help > About, <pictures>-about.png), Escape; then the monthly
#         run's menu, "Run &Valuation" (Alt+V, Space) and Alt+X
#         ("SOA File - Ta&x"); a picture (<pictures>-keys.png); a plain X
#         ends the menu.
# <out> gets a line "<check> yes|no" for each check, then "exit <code>".
scene=$1 prefix=$2 out=$3 program=$4
shift 4
: >"$out"
if command -v openbox >/dev/null; then
  openbox >/dev/null 2>&1 &
  wm=$!
  sleep 1
fi
# Keys held no longer than a slow machine takes between two xdotool calls
# are never repeated: a repeated X, Ctrl and Alt still held, would reach
# the main menu as its own Exit.
command -v xset >/dev/null && xset r off
"$program" "$@" &
pid=$!
# Every xdotool call is bounded: a program that ended leaves nothing to
# wait for.
main=$(timeout 30 xdotool search --sync --onlyvisible --name "^Main Menu" | head -n 1)
timeout 10 xdotool windowactivate --sync "$main" 2>/dev/null
sleep 1
press() {
  kill -0 $pid 2>/dev/null || return
  timeout 10 xdotool key "$@"
  sleep 0.7
}
check() {
  if kill -0 $pid 2>/dev/null && timeout 5 xdotool search --onlyvisible --name "^Main Menu" >/dev/null; then
    echo "$1 yes" >>"$out"
  else
    echo "$1 no" >>"$out"
  fi
}
# The active window once its name matches the pattern $1, waited for up to $2 half seconds
# (a message box takes the focus; the main menu's boxes carry its name,
# "<kind> — N7 Main Menu", and the main window is never one). A box of a
# step's program on the way (its caption the kind of box or led by the
# program code, "vt") gets Return (its one button) as a user would press
# it; "<prefix>-step.png" is its picture.
active_named() {
  i=0
  while [ $i -lt "$2" ]; do
    w=$(xdotool getactivewindow 2>/dev/null)
    name=$(xdotool getwindowname "$w" 2>/dev/null)
    case "$name" in
      "Main Menu"*) ;;
      $1)
        echo "$w"
        return
        ;;
      vt* | Error | Warning | Information | Confirm)
        timeout 10 import -window root "$prefix-step.png"
        timeout 10 xdotool key Return
        ;;
    esac
    sleep 0.5
    i=$((i + 1))
  done
}
# The first visible window with a name matching $1 that is not the main
# menu's, waited for up to $2 half seconds.
other_window() {
  i=0
  while [ $i -lt "$2" ]; do
    for w in $(xdotool search --onlyvisible --name "$1" 2>/dev/null); do
      [ "$w" != "$main" ] && echo "$w" && return
    done
    sleep 0.5
    i=$((i + 1))
  done
}

case "$scene" in
  run)
    press alt+m
    press Return
    press F10
    # The run minimises the main menu; the box that ends the run is its.
    box=$(active_named "*— N7 Main Menu" 240)
    sleep 1
    timeout 10 import -window root "$prefix-box.png"
    [ -n "$box" ] && echo "box shown yes" >>"$out" || echo "box shown no" >>"$out"
    [ -n "$box" ] && timeout 10 xdotool windowactivate --sync "$box" 2>/dev/null
    press Return
    sleep 1
    check "open after the box"
    timeout 10 xdotool windowactivate --sync "$main" 2>/dev/null
    timeout 10 import -window root "$prefix-after.png"
    press ctrl+alt+x
    ;;
  keys)
    press alt+m
    press Up
    press Return
    viewer=$(other_window "." 60)
    # The keys go to the viewer only once it has the focus.
    i=0
    while [ -n "$viewer" ] && [ "$(xdotool getactivewindow 2>/dev/null)" != "$viewer" ] && [ $i -lt 40 ]; do
      timeout 10 xdotool windowactivate --sync "$viewer" 2>/dev/null
      sleep 0.5
      i=$((i + 1))
    done
    [ -n "$viewer" ] && [ "$(xdotool getactivewindow 2>/dev/null)" != "$viewer" ] && viewer=""
    if [ -n "$viewer" ]; then
      sleep 1
      # The viewer ends on the press; the keys are let go (X first, Ctrl
      # and Alt still held) once the main menu has the focus again, within
      # a short press (before the keyboard repeats).
      timeout 10 xdotool keydown ctrl+alt+x
      sleep 0.2
      timeout 10 xdotool keyup x
      sleep 0.2
      timeout 10 xdotool keyup ctrl+alt
      sleep 1
    fi
    [ -n "$viewer" ] && echo "viewer shown yes" >>"$out" || echo "viewer shown no" >>"$out"
    check "open after Ctrl+Alt+X in the viewer"
    timeout 10 xdotool windowactivate --sync "$main" 2>/dev/null
    # F1 is Help > About.
    press F1
    about=$(active_named "About this program*" 20)
    [ -n "$about" ] && echo "about shown yes" >>"$out" || echo "about shown no" >>"$out"
    timeout 10 import -window root "$prefix-about.png"
    press Escape
    timeout 10 xdotool windowactivate --sync "$main" 2>/dev/null
    press alt+m
    press Return
    # "Run &Valuation" shares its letter with "&View": Alt+V only gives it
    # the focus, the space bar chooses it.
    press alt+v
    press space
    press alt+x
    sleep 0.5
    check "open after Alt+X in the run menu"
    timeout 10 import -window root "$prefix-keys.png"
    press x
    ;;
esac
# A program that does not end is stopped and fails the test.
( sleep 30; kill $pid 2>/dev/null ) &
guard=$!
wait $pid
echo "exit $?" >>"$out"
kill $guard 2>/dev/null
[ -n "$wm" ] && kill $wm 2>/dev/null
exit 0
