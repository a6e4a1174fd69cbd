#!/bin/sh
# make demo: the newest end-to-end capability of the suite, on a demo company
# made by the project's own writers.
set -eu
BUILD=${1:-build}
echo "Demo: the platform layer answers a question unattended (no display, no script)."
env -u DISPLAY -u WAYLAND_DISPLAY -u VT_UI_SCRIPT "$BUILD/bin/ui_probe" || echo "exit code $? (the safe answer No)"
