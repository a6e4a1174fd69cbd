#!/bin/sh
# Pictures of the four screen kinds of a statement under a virtual X
# display, taken with ImageMagick's import after keystrokes. Run through
# xvfb-run -a from the company tree:
#   vtre10_xvfb_screens.sh <vtre10> <CF key> <prefix>
# writes <prefix>1.png (header), <prefix>2.png (insured, after PgDn),
# <prefix>3.png (coverage, Ctrl+PgDn), <prefix>9.png (trailer, Shift+End).
program=$1 key=$2 prefix=$3
"$program" ABC 01 "$key" AB &
pid=$!
window=$(xdotool search --sync --name "Display Disk Output" | head -n 1)
xdotool windowactivate --sync "$window" 2>/dev/null || xdotool windowfocus --sync "$window"
shot() {
  sleep 0.7
  import -window "$window" "$prefix$1.png"
}
shot 1
xdotool key --window "$window" Next
shot 2
xdotool key --window "$window" ctrl+Next
shot 3
xdotool key --window "$window" shift+End
shot 9
xdotool key --window "$window" Escape
wait $pid
