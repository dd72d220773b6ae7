#!/usr/bin/env bash
# Runs the program on a virtual X display with a fresh data folder and saves a picture of the
# screen. The virtual display (xvfb), the check that it is up (x11-utils) and the screen grab
# (imagemagick's "import") come from the package list of tools/install_deps.sh.
#
# Usage: tools/screenshot.sh [--output FILE] [build folder holding the program]
#   --output FILE   where the PNG goes (default: build/screenshot.png)
#   build folder    default: build/release, where run.sh builds
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
out=$root/build/screenshot.png
while [ $# -gt 0 ]; do
    case $1 in
        --output)
            [ $# -ge 2 ] || { echo "--output needs a file name" >&2; exit 2; }
            out=$2
            shift 2
            ;;
        --output=*) out=${1#--output=}; shift ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) build=$1; shift ;;
    esac
done
source "$root/tools/install_deps.sh"

program=$build/dazaro
[ -x "$program" ] || { echo "no program at $program; build it first (./run.sh builds build/release)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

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
