#!/usr/bin/env bash
# Runs the tests that start the real program or play on the real clock at the moments that can
# break such a test, each test in a process of its own, and prints how each run went:
#   plain     as the test command runs them (Etc/UTC)
#   prayer    each test that stores a city started just before a whole minute that is that
#             city's Dhuhr (DAZARO_TRY_MOMENT_AT), the built-in before- and after-clips and the
#             night remembrance on the same minute, so that they fall inside the run
#   friday    the computer's zone one in which today is a Friday (when there is one)
#   midnight  the computer's zone one whose midnight falls in the middle of each test's run
#             (its plain run's length; a second into it without one)
# tools/on_air brings its own prayer, before- and after-clips and zone, and tools/screenshot.sh
# its own city and zone; both run in every mode.
# Usage: tools/moment_runs.sh [--build DIR] [MODE...]   (all four modes by default)
# Exits 1 when a run fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/test
modes=()
while [ $# -gt 0 ]; do
    case $1 in
        --build) build=$(cd "$2" && pwd); shift ;;
        plain | prayer | friday | midnight) modes+=("$1") ;;
        *) echo "unknown argument: $1" >&2; exit 2 ;;
    esac
    shift
done
[ ${#modes[@]} -gt 0 ] || modes=(plain prayer friday midnight)

# Each test program with the tests of it that belong here; the first pattern's tests store a
# city of their own.
city_tests='FactoryResetProcessTest.*:ProbeTest.TheProgramGoesOnTheAir*'
suites=(
    "tests_serial FactoryResetProcessTest.*:RealPlayback.*:SoundServerOutage.*"
    "tests_core ProbeTest.TheProgramGoesOnTheAir*:ProbeTest.MissingDisplay*"
    "tests_window RuntimeRealSound.*"
)
export QT_QPA_PLATFORM=offscreen
source "$root/tools/null_sink.sh"
start_null_sink
trap stop_null_sink EXIT

cases=()
for suite in "${suites[@]}"; do
    read -r program filter <<<"$suite"
    [ -x "$build/$program" ] || { echo "no $program in $build: build it first" >&2; exit 2; }
    while read -r name; do cases+=("$program $name"); done < <(
        "$build/$program" --gtest_list_tests --gtest_filter="$filter" |
            awk '/^[^ ]/ { suite = $1 } /^  / { print suite $1 }')
done
cases+=("on_air -" "screenshot -")

now_ms() { echo $(($(date +%s%N) / 1000000)); }
# A fixed zone `offset` seconds east of UTC, in POSIX form ("<+053007>-05:30:07").
zone_east_of_utc() {
    local offset=$1 east=+ posix=-
    if [ "$offset" -lt 0 ]; then east=- posix=+ offset=$((-offset)); fi
    local h=$((offset / 3600)) m=$((offset % 3600 / 60)) s=$((offset % 60))
    printf '<%s%02d%02d%02d>%s%02d:%02d:%02d' "$east" "$h" "$m" "$s" "$posix" "$h" "$m" "$s"
}
# The zone whose midnight falls on the second `at` (since the epoch).
zone_with_midnight_at() {
    local offset=$(((86400 - $1 % 86400) % 86400))
    [ "$offset" -le 43200 ] || offset=$((offset - 86400))
    zone_east_of_utc "$offset"
}
# A whole-hour zone in which it is Friday now, the one nearest to its noon; nothing when none.
friday_zone() {
    local now best= distance best_distance=86400 offset
    now=$(date +%s)
    for hours in $(seq -12 14); do
        offset=$((hours * 3600))
        [ "$(date -u -d "@$((now + offset))" +%u)" = 5 ] || continue
        distance=$(((now + offset) % 86400 - 43200))
        distance=${distance#-}
        if [ "$distance" -lt "$best_distance" ]; then best=$offset best_distance=$distance; fi
    done
    [ -z "$best" ] || zone_east_of_utc "$best"
}
is_city_test() {
    local pattern
    IFS=: read -ra patterns <<<"$city_tests"
    for pattern in "${patterns[@]}"; do
        # shellcheck disable=SC2053
        [[ $1 == $pattern ]] && return 0
    done
    return 1
}

declare -A plain_ms=()
failed=0
report=()
# Runs one case with TZ=$2 and the further environment words in $3..; notes the line of the report.
run_case() {
    local mode=$1 zone=$2 program=$3 name=$4 note=$5
    shift 5
    local log started ended result=pass
    log=$(mktemp /tmp/moment-run.XXXXXX)
    started=$(now_ms)
    if [ "$program" = on_air ]; then
        env TZ="$zone" "$@" timeout 900 bash "$root/tools/on_air" --build "$build" --check >"$log" 2>&1 || result=FAIL
    elif [ "$program" = screenshot ]; then
        env TZ="$zone" "$@" timeout 300 bash "$root/tools/screenshot.sh" --lang en --output "$log.png" "$build" >"$log" 2>&1 &&
            [ -s "$log.png" ] || result=FAIL
        rm -f "$log.png"
    else
        env TZ="$zone" "$@" timeout 900 "$build/$program" --gtest_filter="$name" >"$log" 2>&1 || result=FAIL
    fi
    ended=$(now_ms)
    [ "$mode" != plain ] || plain_ms[$program $name]=$((ended - started))
    if [ "$result" = FAIL ]; then
        failed=1
        echo "---- $mode $program $name failed; its output:" >&2
        tail -40 "$log" >&2
    fi
    rm -f "$log"
    local line
    line=$(printf '%-8s %-4s %7.1f s  %-78s %s' "$mode" "$result" "$(awk -v ms=$((ended - started)) 'BEGIN { print ms / 1000 }')" \
        "${name/#-/$program}" "$note")
    echo "$line"
    report+=("$line")
}

for mode in "${modes[@]}"; do
    case $mode in
        friday)
            zone=$(friday_zone)
            if [ -z "$zone" ]; then
                echo "friday: no zone has a Friday now ($(date -u +%A) in UTC); not run"
                failed=1
                continue
            fi ;;
    esac
    for entry in "${cases[@]}"; do
        read -r program name <<<"$entry"
        case $mode in
            plain) run_case plain Etc/UTC "$program" "$name" "" ;;
            friday)
                run_case friday "$zone" "$program" "$name" "$zone: $(TZ=$zone date '+%a %H:%M')" ;;
            midnight)
                from=$(now_ms)
                midnight=$(((from + ${plain_ms[$program $name]:-2000} / 2 + 999) / 1000))
                zone=$(zone_with_midnight_at "$midnight")
                run_case midnight "$zone" "$program" "$name" \
                    "$zone: midnight $(awk -v ms=$((midnight * 1000 - from)) 'BEGIN { print ms / 1000 }') s in" ;;
            prayer)
                if [ "$program" = on_air ]; then
                    run_case prayer Etc/UTC on_air - "its own Dhuhr, before- and after-clips"
                elif [ "$program" = screenshot ]; then
                    run_case prayer Etc/UTC screenshot - "its own city, at mid-morning"
                elif is_city_test "$name"; then
                    # Started 300 ms before the minute: its program is up as the minute strikes.
                    minute=$((($(date +%s) + 3) / 60 * 60 + 60))
                    sleep "$(awk -v ms=$((minute * 1000 - 300 - $(now_ms))) 'BEGIN { printf "%.3f", ms / 1000 }')"
                    run_case prayer Etc/UTC "$program" "$name" "Dhuhr at $(date -u -d "@$minute" +%T) UTC, 0.3 s in" \
                        DAZARO_TRY_MOMENT_AT="$minute"
                else
                    run_case prayer Etc/UTC "$program" "$name" "stores no city" DAZARO_TRY_MOMENT_AT="$(date +%s)"
                fi ;;
        esac
    done
done

echo
echo "moment runs, $(date -u '+%a %F %T') UTC, load $(cut -d' ' -f1-3 /proc/loadavg):"
for mode in "${modes[@]}"; do
    passed=$(printf '%s\n' "${report[@]}" | awk -v m="$mode" '$1 == m && $2 == "pass"' | wc -l)
    total=$(printf '%s\n' "${report[@]}" | awk -v m="$mode" '$1 == m' | wc -l)
    echo "  $mode: $passed of $total passed"
done
exit "$failed"
