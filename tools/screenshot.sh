#!/usr/bin/env bash
# Runs the program on a virtual X display with a fresh data folder and saves a picture of the
# screen, with the window sized to it. The virtual display (xvfb), the sizing (xdotool) and the
# screen grab (imagemagick's "import") come from the package list of tools/install_deps.sh.
#
# Usage: tools/screenshot.sh [--page KEY] [--lang CODE] [--console MODE] [--size WxH]
#                            [--output FILE] [build folder holding the program]
#   --page KEY      the page shown, by its navigation key (default: dashboard): dashboard,
#                   playing_now_page, general_broadcast_page, friday_page, occasions_page,
#                   broadcast_windows_page, playlist_builder_page, remembrances_page,
#                   mixer_navigation, adhan, calculator, cities, commands, guide, contact, settings
#   --lang CODE     the interface language, ar or en or any other code of the language list
#                   (default: ar, the program's own default)
#   --console MODE  the console visibility setting away from the dashboard: compact_elsewhere
#                   (default), full_everywhere, hidden_elsewhere
#   --size WxH      the virtual screen (default: 1600x900)
#   --playing       a private sound server and a daily broadcast of three tones, generated
#                   and on the air from the start, so that the meters move
#   --sidebar-hidden  the sidebar hidden, as an earlier session left it
#   --scroll STEPS  turns the mouse wheel STEPS notches down over the page before the picture,
#                   to show what lies below the first screen (the mixer's channel strips: 8)
#   --output FILE   where the PNG goes (default: build/screenshot.png)
#   build folder    default: build/release, where run.sh builds
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
out=$root/build/screenshot.png
page=dashboard
lang=ar
console=compact_elsewhere
size=1600x900
playing=
sidebar=false
scroll=0
value() {
    [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
    printf '%s' "$2"
}
while [ $# -gt 0 ]; do
    case $1 in
        --output) out=$(value "$@"); shift 2 ;;
        --output=*) out=${1#--output=}; shift ;;
        --page) page=$(value "$@"); shift 2 ;;
        --page=*) page=${1#--page=}; shift ;;
        --lang) lang=$(value "$@"); shift 2 ;;
        --lang=*) lang=${1#--lang=}; shift ;;
        --console) console=$(value "$@"); shift 2 ;;
        --console=*) console=${1#--console=}; shift ;;
        --size) size=$(value "$@"); shift 2 ;;
        --size=*) size=${1#--size=}; shift ;;
        --playing) playing=1; shift ;;
        --sidebar-hidden) sidebar=true; shift ;;
        --scroll) scroll=$(value "$@"); shift 2 ;;
        --scroll=*) scroll=${1#--scroll=}; shift ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) build=$1; shift ;;
    esac
done
source "$root/tools/install_deps.sh"

program=$build/dazaro
[ -x "$program" ] || { echo "no program at $program; build it first (./run.sh builds build/release)" >&2; exit 1; }
mkdir -p "$(dirname "$out")"

case $page in
    dashboard | playing_now_page | playlist_builder_page | remembrances_page | general_broadcast_page | \
        friday_page | occasions_page | broadcast_windows_page | mixer_navigation | adhan | calculator | cities | \
        commands | guide | contact | settings) ;;
    *) echo "unknown page $page" >&2; exit 2 ;;
esac
case $console in
    compact_elsewhere | full_everywhere | hidden_elsewhere) ;;
    *) echo "unknown console mode $console" >&2; exit 2 ;;
esac
[[ $lang =~ ^[a-z]{2,3}$ ]] || { echo "a language is a code such as ar or en, not $lang" >&2; exit 2; }
[[ $size =~ ^[0-9]+x[0-9]+$ ]] || { echo "a size reads WIDTHxHEIGHT, not $size" >&2; exit 2; }
[[ $scroll =~ ^[0-9]+$ ]] || { echo "a scroll is a number of wheel notches, not $scroll" >&2; exit 2; }

data=$(mktemp -d)
# A settings document with the chosen language and console form and the moment below; everything
# else takes the defaults, as on a first start.
mkdir -p "$data/DAZARO/ZizareVurud"
playlist=
runtime=$data
if [ -n "$playing" ]; then
    source "$root/tools/null_sink.sh"
    start_null_sink
    runtime=$XDG_RUNTIME_DIR
    mkdir -p "$data/tones"
    for frequency in 220 440 660; do
        "$root/tools/encode_tone.sh" wav 44100 2 600 "$frequency" "$data/tones/tone-$frequency.wav" >/dev/null
    done
    playlist=", \"daily_broadcast\": {\"enabled\": true, \"content_folders\": [\"$data/tones\"], \"friday_folders\": [\"$data/tones\"]}"
fi
# The picture's own moment: a custom city on the equator where it is about nine in the morning,
# hours from any prayer, remembrance or midnight, and its zone as the computer's, so that no
# Adhan or remembrance comes into the picture whenever it is taken.
read -r longitude offset < <(awk -v now="$(date -u +%s)" 'BEGIN {
    longitude = (9 - (now % 86400) / 3600) * 15
    if (longitude < -180) longitude += 360
    offset = int(longitude / 15 + (longitude < 0 ? -0.5 : 0.5))
    printf "%.4f %d\n", longitude, offset }')
zone=Etc/UTC
[ "$offset" -eq 0 ] || zone=Etc/GMT$([ "$offset" -gt 0 ] && echo - || echo +)${offset#-}
city="{\"name_ar\": \"مدينة الصورة\", \"name_en\": \"Picture City\", \"country_ar\": \"اختبار\", \"country_en\": \"Test\", \"latitude\": 0.0, \"longitude\": $longitude, \"timezone\": \"$zone\", \"elevation\": 0.0, \"custom\": true}"
# A document without audio settings reads every before-Adhan clip as none, as an older document
# without a transition source would; a first start, with no document, holds the built-in clip for
# each prayer, and so does the picture.
before='{"mode": "builtin", "source": "__BUILTIN_BEFORE_ADHAN__", "safety_gap_seconds": 10}'
audio="\"audio\": {\"adhan_before\": {\"fajr\": $before, \"dhuhr\": $before, \"asr\": $before, \"maghrib\": $before, \"isha\": $before}}"
printf '{"schema": 23, "language": "%s", "console_visibility_mode": "%s", "sidebar_collapsed": %s, "location": %s, "custom_cities": [%s], %s%s}\n' \
    "$lang" "$console" "$sidebar" "$city" "$city" "$audio" "$playlist" >"$data/DAZARO/ZizareVurud/settings.json"
# The virtual display takes a free number of its own and writes it once clients can connect: a
# number made up here could be one that another picture or test on the machine already holds.
Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp 3>"$data/x-display" >/dev/null 2>&1 &
xvfb_pid=$!
app_pid=
cleanup() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    kill "$xvfb_pid" 2>/dev/null || true
    [ -z "$playing" ] || stop_null_sink
    rm -rf "$data"
}
trap cleanup EXIT INT TERM

i=0
until [ -s "$data/x-display" ] || [ $i -ge 50 ]; do sleep 0.1; i=$((i + 1)); done
[ -s "$data/x-display" ] || { echo "the virtual display did not start" >&2; exit 1; }
display=:$(head -n 1 "$data/x-display")

APPDATA=$data TZ=$zone DISPLAY=$display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR=$runtime "$program" "--screenshot-page=$page" &
app_pid=$!
# With no window manager on the display, the window keeps its own size: set it to the screen's,
# so that the picture shows the layout at that size.
DISPLAY=$display xdotool search --sync --onlyvisible --class dazaro windowmove 0 0 windowsize "${size%x*}" "${size#*x}" \
    >/dev/null 2>&1 || true
sleep "${SCREENSHOT_DELAY:-4}"
# The notches are turned over the page's own scroll bar, 21 pixels in from the screen's edge on
# the side away from the sidebar: a list or table under the pointer would take them itself.
if [ "$scroll" -gt 0 ]; then
    case $lang in ar | fa | ur) bar_x=21 ;; *) bar_x=$((${size%x*} - 21)) ;; esac
    DISPLAY=$display xdotool mousemove "$bar_x" "$((${size#*x} * 3 / 5))" click --repeat "$scroll" --delay 40 5 \
        >/dev/null 2>&1 || true
    sleep 0.5
fi
kill -0 "$app_pid" 2>/dev/null || { echo "the program ended before the picture was taken" >&2; exit 1; }
DISPLAY=$display import -window root "$out"
echo "$out"
