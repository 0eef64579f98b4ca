#!/usr/bin/env bash
# Start-up with a year of kept data against an empty data folder, offscreen, side by side in one
# run. bench_store first makes the store of a simulated year (8 loads a day of 40 stories, with
# pruning as the program runs it). Each round then runs vellmore four times, each from the same
# files (the year's store copied afresh, since opening prunes it; the empty folder emptied):
#   to its first paint (VELLMORE_BENCH_QUIT_AFTER_PAINT=first), empty folder, then the year's;
#   from launch to the 40 rows of the demo feed painted (=rows), empty folder, then the year's.
# Medians of wall time, CPU time and peak RSS over the rounds, and the year's against the
# empty folder's (goal: first paint within 1.05x).
#   bench/store_startup.sh [BUILD_DIR] [ROUNDS]
set -euo pipefail
build=${1:-build}
rounds=${2:-11}
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=startup_common.sh
. "$here/startup_common.sh"

year=$work/year
mkdir -p "$year/app.vellmore.desktop"
"$build/bench/bench_store" "$year/app.vellmore.desktop" >"$work/year.out"
tail -1 "$work/year.out"

data=$work/data
fresh() { # fresh empty|year: the data folder as a run finds it
    rm -rf "$data"
    if [ "$1" = year ]; then cp -r "$year" "$data"; else mkdir -p "$data"; fi
}

timed() { # timed NAME MODE: one vellmore run on $data to the paint MODE asks for
    run "$1" env XDG_DATA_HOME="$data" VELLMORE_BENCH_QUIT_AFTER_PAINT="$2" "$build/vellmore" \
        -base "$base"
    if [ "$2" = rows ] && ! grep -q 'bench: 40 rows painted' "$work/stderr"; then
        echo "$1: the run did not paint the 40 rows of the demo feed:" >&2
        cat "$work/stderr" >&2
        exit 1
    fi
}

round() {
    fresh empty && timed empty_first first
    fresh year && timed year_first first
    fresh empty && timed empty_rows rows
    fresh year && timed year_rows rows
}

round # warm-up, not counted
rm -f "$work"/empty_* "$work"/year_*
for _ in $(seq "$rounds"); do
    round
done

printf '%d rounds, offscreen, medians; year store %s bytes\n' "$rounds" \
    "$(du -cb "$year/app.vellmore.desktop"/store.sqlite* | tail -1 | cut -f1)"
printf '%-40s %9s %9s %13s\n' run "wall ms" "CPU ms" "peak RSS KB"
row() { printf '%-40s %9s %9s %13s\n' "$1" "$(median "$work/$2" 1)" "$(median "$work/$2" 2)" \
    "$(median "$work/$2" 3)"; }
row "empty data folder, first paint" empty_first
row "a year's store, first paint" year_first
row "empty data folder, 40 rows painted" empty_rows
row "a year's store, 40 rows painted" year_rows
ratio() {
    awk -v w="$(median "$work/$2" 1)" -v c="$(median "$work/$2" 2)" -v m="$(median "$work/$2" 3)" \
        -v ew="$(median "$work/$3" 1)" -v ec="$(median "$work/$3" 2)" \
        -v em="$(median "$work/$3" 3)" -v what="$1" \
        'BEGIN { printf "%s, year / empty: wall %.3fx, CPU %.3fx, peak RSS %.3fx\n",
                 what, w / ew, c / ec, m / em }'
}
ratio "first paint" year_first empty_first
ratio "40 rows painted" year_rows empty_rows
echo "goal: first paint with a year's store within 1.05x of the empty folder"
