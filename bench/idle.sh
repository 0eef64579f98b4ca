#!/usr/bin/env bash
# Idle cost: CPU time (schedstat) and voluntary context switches (wake-ups) per second, summed
# over the threads alive through the window, of vellmore resting on the Wire tab with the demo
# feed loaded (the tape ticking every 4 s), against a bare window whose one label changes every
# 4 s. A third run has the wire refresh itself every 2 minutes; its window (SECONDS after 5 s
# of start-up, 40 by default) lies between two refreshes, so it shows what the armed refresh
# timer costs at rest. All run under the same platform, are given the same time to start, and
# are then sampled from /proc over the same window.
#   bench/idle.sh BUILD_DIR [SECONDS] [PLATFORM]
set -euo pipefail
build=${1:-build}
seconds=${2:-40}
export QT_QPA_PLATFORM=${3:-offscreen}
export XDG_CONFIG_HOME XDG_DATA_HOME
XDG_CONFIG_HOME=$(mktemp -d)
XDG_DATA_HOME=$(mktemp -d)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"' EXIT

port=$((20000 + RANDOM % 20000))
"$build/vellmore-demo-server" --port "$port" >/dev/null 2>&1 &
pids+=($!)
sleep 0.3

# Per thread: "tid cpu-ns voluntary-switches". Threads that start or end inside the window are
# left out on both sides, so a thread's exit never takes its counts away from the sum.
threads() {
    local t
    for t in /proc/"$1"/task/*; do
        echo "${t##*/} $(awk '{print $1}' "$t/schedstat" 2>/dev/null) \
$(awk '/^voluntary_ctxt_switches/ {print $2}' "$t/status" 2>/dev/null)"
    done
}

# Prints "cpu-ms-per-s wakeups-per-s" for the running process $1 over $seconds.
sample() {
    local before after
    before=$(threads "$1")
    sleep "$seconds"
    after=$(threads "$1")
    awk -v s="$seconds" 'NR == FNR { if (NF == 3) { c[$1] = $2; w[$1] = $3 } next }
        NF == 3 && ($1 in c) { cpu += $2 - c[$1]; wake += $3 - w[$1] }
        END { printf "%.3f %.2f\n", cpu / 1e6 / s, wake / s }' \
        <(echo "$before") <(echo "$after")
}

run() { # program args... → prints the sample
    "$@" >/dev/null 2>&1 &
    local pid=$!
    pids+=("$pid")
    sleep 5 # start-up and the first load are not idle
    sample "$pid"
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

read -r acpu awake < <(run "$build/vellmore" -base "http://127.0.0.1:$port")
read -r bcpu bwake < <(run "$build/bench/bench_idle_window")
# The same program with "Refresh the wire every 2 minutes" chosen, in a profile of its own.
refresh_config=$(mktemp -d)
mkdir -p "$refresh_config/app.vellmore.desktop"
printf '[General]\nrefresh_minutes=2\n' >"$refresh_config/app.vellmore.desktop/preferences.ini"
read -r rcpu rwake < <(XDG_CONFIG_HOME=$refresh_config run "$build/vellmore" -base "http://127.0.0.1:$port")
rm -rf "$refresh_config"
printf '%-38s %14s %14s\n' "idle over ${seconds}s ($QT_QPA_PLATFORM)" "CPU ms/s" "wakeups/s"
printf '%-38s %14s %14s\n' "vellmore, Wire tab, tape ticking" "$acpu" "$awake"
printf '%-38s %14s %14s\n' "vellmore, refresh every 2 min" "$rcpu" "$rwake"
printf '%-38s %14s %14s\n' "bare window, label every 4 s" "$bcpu" "$bwake"
awk -v a="$acpu" -v b="$bcpu" -v x="$awake" -v y="$bwake" \
    'BEGIN { printf "ratio: CPU %.2fx, wakeups %.2fx (target <= 1.5x)\n", (b > 0 ? a / b : 0), (y > 0 ? x / y : 0) }'
awk -v a="$rcpu" -v b="$bcpu" -v x="$rwake" -v y="$bwake" \
    'BEGIN { printf "ratio with refresh: CPU %.2fx, wakeups %.2fx (target <= 1.5x)\n", (b > 0 ? a / b : 0), (y > 0 ? x / y : 0) }'
