#!/usr/bin/env bash
# Whole-process start-up of vellmore against a bare Qt window (bench_minimal_window), side by side
# in one run, each started the same way (no wrapper of its own), on two platforms one after the
# other: offscreen, then xcb on an X server of the run's own (Xvfb through xvfb-run, with a
# session bus from dbus-run-session, as a desktop has: without one, the D-Bus library would start
# a bus of its own in every run). Both programs run on the same server and bus in each pass.
# VELLMORE_STARTUP_PLATFORM=offscreen or =xcb runs one pass only (=xcb then expects $DISPLAY and
# a session bus). Each round runs, one after the other:
#   vellmore   to its first paint (VELLMORE_BENCH_QUIT_AFTER_PAINT=first)
#   bare window to its first paint
#   vellmore   to the first paint of the story list with the feed's rows in it (=rows), from
#              launch, against the demo server started here on 127.0.0.1
# and, when a second build folder is given, its vellmore to the first paint and to the rows too
# (to compare two builds of the program in the same run). Each run's CPU time (user + sys, from
# the shell's `time`, which reads the kernel's per-process accounting to the millisecond), peak
# RSS (/usr/bin/time) and wall time to the process's end are recorded, and the wall time from
# launch to the paint itself, which leaves out what the process does after it (taking its
# window down, and for vellmore stopping its tasks and closing its store); medians over the
# rounds are reported.
#   bench/startup.sh [BUILD_DIR] [ROUNDS] [OTHER_BUILD_DIR]
set -euo pipefail
if [ -z "${VELLMORE_STARTUP_PLATFORM:-}" ]; then
    VELLMORE_STARTUP_PLATFORM=offscreen "$0" "$@"
    echo
    if command -v xvfb-run >/dev/null && command -v dbus-run-session >/dev/null; then
        VELLMORE_STARTUP_PLATFORM=xcb xvfb-run -a -s '-screen 0 1280x1024x24 -nolisten tcp' \
            dbus-run-session -- "$0" "$@" 2> >(grep -v 'Failed to set fd limit' >&2)
    else
        echo "xcb pass left out: xvfb-run or dbus-run-session is missing"
    fi
    exit
fi
build=${1:-build}
rounds=${2:-11}
other=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=startup_common.sh
. "$here/startup_common.sh"

round() {
    VELLMORE_BENCH_QUIT_AFTER_PAINT=first run app_first "$build/vellmore" -base "$base"
    run bare "$build/bench/bench_minimal_window"
    run_rows app_rows "$build"
    if [ -n "$other" ]; then
        VELLMORE_BENCH_QUIT_AFTER_PAINT=first run other_first "$other/vellmore" -base "$base"
        run_rows other_rows "$other"
    fi
}

round # warm-up, not counted
rm -f "$work"/app_* "$work"/bare "$work"/other_*
for _ in $(seq "$rounds"); do
    round
done

if [ "$QT_QPA_PLATFORM" = xcb ]; then
    printf '%d rounds, xcb on Xvfb (display %s) with a session bus, medians\n' "$rounds" "$DISPLAY"
else
    printf '%d rounds, %s, medians\n' "$rounds" "$QT_QPA_PLATFORM"
fi
printf '%-34s %9s %9s %13s %9s\n' run "wall ms" "CPU ms" "peak RSS KB" "paint ms"
row() { printf '%-34s %9s %9s %13s %9s\n' "$1" "$(median "$work/$2" 1)" \
    "$(median "$work/$2" 2)" "$(median "$work/$2" 3)" "$(median "$work/$2" 4)"; }
row "bare Qt window, first paint" bare
row "vellmore, first paint" app_first
row "vellmore, launch -> 40 rows painted" app_rows
if [ -n "$other" ]; then
    row "$other vellmore, first paint" other_first
    row "$other vellmore, 40 rows painted" other_rows
fi

ratios() { # ratios of run $1 to the bare window's first paint
    awk -v w="$(median "$work/$1" 1)" -v c="$(median "$work/$1" 2)" -v m="$(median "$work/$1" 3)" \
        -v p="$(median "$work/$1" 4)" -v bw="$(median "$work/bare" 1)" \
        -v bc="$(median "$work/bare" 2)" -v bm="$(median "$work/bare" 3)" \
        -v bp="$(median "$work/bare" 4)" -v what="$2" \
        'BEGIN { printf "%s / bare first paint: wall %.2fx, CPU %.2fx, peak RSS %.2fx; " \
                 "launch to paint %.2fx\n", what, w / bw, c / bc, m / bm, p / bp }'
}
ratios app_first "vellmore first paint"
ratios app_rows "vellmore 40 rows painted"
echo "goals: first paint wall <= 1.2x, CPU <= 1.3x, peak RSS <= 1.3x; rows painted wall <= 1.5x"
echo "(wall: to the process's end; launch to paint: to the paint alone)"
if [ -n "$other" ]; then
    ratios other_first "$other first paint"
    ratios other_rows "$other 40 rows painted"
fi
