#!/usr/bin/env bash
# Whole-process start-up: wall time and peak RSS (/usr/bin/time -v) of `vellmore -exit 1ms`
# against the demo server on loopback, and of a minimal Qt Widgets program that quits after
# its first paint. Runs alternate so both see the same machine state; medians are reported.
set -euo pipefail
build=${1:-build}
runs=${2:-21}
export QT_QPA_PLATFORM=offscreen
export XDG_CONFIG_HOME XDG_DATA_HOME
XDG_CONFIG_HOME=$(mktemp -d)
XDG_DATA_HOME=$XDG_CONFIG_HOME/data
trap 'kill "$server" 2>/dev/null || true; rm -rf "$XDG_CONFIG_HOME"' EXIT

port=$((20000 + RANDOM % 20000))
"$build/vellmore-demo-server" --port "$port" >/dev/null 2>&1 &
server=$!
sleep 0.3

measure() { # prints "milliseconds kilobytes"
    local out start end
    out=$(mktemp)
    start=$(date +%s%N)
    /usr/bin/time -v "$@" >/dev/null 2>"$out" || true
    end=$(date +%s%N)
    echo "$(( (end - start) / 1000000 )) $(awk -F': ' '/Maximum resident set size/ {print $2}' "$out")"
    rm -f "$out"
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

app_t=(); app_m=(); min_t=(); min_m=()
# One warm-up run each, not counted.
measure "$build/vellmore" -base "http://127.0.0.1:$port" -exit 1ms >/dev/null
measure "$build/bench/bench_minimal_window" >/dev/null
for _ in $(seq "$runs"); do
    read -r t m < <(measure "$build/vellmore" -base "http://127.0.0.1:$port" -exit 1ms)
    app_t+=("$t"); app_m+=("$m")
    read -r t m < <(measure "$build/bench/bench_minimal_window")
    min_t+=("$t"); min_m+=("$m")
done

at=$(printf '%s\n' "${app_t[@]}" | median); am=$(printf '%s\n' "${app_m[@]}" | median)
mt=$(printf '%s\n' "${min_t[@]}" | median); mm=$(printf '%s\n' "${min_m[@]}" | median)
printf '%-22s %8s %12s\n' program "ms" "peak RSS KB"
printf '%-22s %8s %12s\n' "vellmore -exit 1ms" "$at" "$am"
printf '%-22s %8s %12s\n' "minimal Qt window" "$mt" "$mm"
awk -v at="$at" -v mt="$mt" -v am="$am" -v mm="$mm" \
    'BEGIN { printf "ratio: time %.2fx (target <= 1.3x), peak RSS %.2fx (target <= 1.4x)\n", at/mt, am/mm }'

# For reference: peak RSS once the window has painted with the feed on screen.
shown=()
for _ in 1 2 3 4 5; do
    read -r _t m < <(measure "$build/vellmore" -base "http://127.0.0.1:$port" -exit 1500ms)
    shown+=("$m")
done
sm=$(printf '%s\n' "${shown[@]}" | median)
awk -v sm="$sm" -v mm="$mm" \
    'BEGIN { printf "with the feed painted (-exit 1500ms): peak RSS %d KB, %.2fx the minimal window\n", sm, sm/mm }'
