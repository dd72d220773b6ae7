#!/bin/sh
# Runs the program on a virtual X display with a fresh data folder and saves a picture of the
# screen to build/screenshot.png.
#
# Needs the Debian packages xvfb (the virtual display), x11-utils (xdpyinfo, to wait for the
# display) and imagemagick (its "import" grabs the screen); they are not build or test
# dependencies, so install them by hand once:  apt-get install xvfb x11-utils imagemagick
# Usage: tools/screenshot.sh [build folder holding the program]   (default: build/release, where run.sh builds)
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
program=$build/dazaro
out=$root/build/screenshot.png
for tool in Xvfb xdpyinfo import; do
    command -v "$tool" >/dev/null || { echo "missing $tool: apt-get install xvfb x11-utils imagemagick" >&2; exit 1; }
done
[ -x "$program" ] || { echo "no program at $program; build it first" >&2; exit 1; }
mkdir -p "$root/build"

data=$(mktemp -d)
display=:$((90 + $$ % 100))
Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$data"
}
trap cleanup EXIT INT TERM

# Wait for the display to accept clients.
i=0
until DISPLAY=$display xdpyinfo >/dev/null 2>&1 || [ $i -ge 50 ]; do sleep 0.1; i=$((i + 1)); done

APPDATA=$data DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$data "$program" &
app_pid=$!
sleep "${SCREENSHOT_DELAY:-4}"
kill -0 "$app_pid" 2>/dev/null || { echo "the program ended before the picture was taken" >&2; exit 1; }
DISPLAY=$display import -window root "$out"
echo "$out"
