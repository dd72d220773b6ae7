#!/usr/bin/env bash
# Writes one sample printed timetable per language (<build>/samples/timetable-en.pdf and -ar.pdf by
# default) from a built tree, for a reviewer to look at.
#   tools/make_sample_timetables.sh [build folder] [output folder]
set -euo pipefail
build=${1:-build}
out=${2:-$build/samples}
mkdir -p "$out"
for language in en ar; do
  QT_QPA_PLATFORM=offscreen "$build/bench_month_pdf" "$language" "$out/timetable-$language.pdf"
done
