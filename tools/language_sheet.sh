#!/usr/bin/env bash
# One picture of the window in every interface language: the dashboard and the settings page
# of each of the 25 languages side by side, one row per language, each labelled with its code.
# Every shot is taken by tools/screenshot.sh; imagemagick's "montage" (tools/install_deps.sh)
# joins them.
#
# Usage: tools/language_sheet.sh [--output FILE] [build folder holding the program]
#   --output FILE   where the PNG goes (default: build/language_sheet.png)
#   build folder    default: build/release, where run.sh builds
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
out=$root/build/language_sheet.png
while [ $# -gt 0 ]; do
    case $1 in
        --output) [ $# -ge 2 ] || { echo "--output needs a value" >&2; exit 2; }; out=$2; shift 2 ;;
        --output=*) out=${1#--output=}; shift ;;
        -*) echo "unknown option $1" >&2; exit 2 ;;
        *) build=$1; shift ;;
    esac
done

# The codes in the order of the language list.
languages=(ar en fr es pt de it nl tr fa ur bn hi id ms sw ha ru uk pl bs sq zh ja ko)
shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT INT TERM
tiles=()
for lang in "${languages[@]}"; do
    for page in dashboard settings; do
        shot=$shots/$lang-$page.png
        "$root/tools/screenshot.sh" --page "$page" --lang "$lang" --size 1450x820 --output "$shot" "$build" >/dev/null
        tiles+=(-label "$lang  $page" "$shot")
    done
done
mkdir -p "$(dirname "$out")"
montage "${tiles[@]}" -tile 2x -geometry 725x410+6+6 -pointsize 18 "$out"
echo "$out"
