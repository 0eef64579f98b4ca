# The machinery of the whole-process start-up benchmarks (startup.sh, store_startup.sh), sourced
# by them with $build set: the platform (offscreen, or $VELLMORE_STARTUP_PLATFORM), preference
# and data folders of the run's own,
# the demo server on 127.0.0.1 ($base), and
#   run NAME COMMAND...   one timed run, its figures appended to $work/NAME: wall, CPU and peak
#                         RSS of the whole process, and the wall time from launch to the paint
#                         it quit after (from the "painted at" line the benchmark switch prints;
#                         "-" without one);
#   run_rows NAME BUILD   BUILD's vellmore from launch to the 40 rows of the demo feed painted;
#   median FILE COLUMN    the median of a column of figures.
export QT_QPA_PLATFORM=${VELLMORE_STARTUP_PLATFORM:-offscreen}
# Preferences and the window's store in folders of this run's own.
export XDG_CONFIG_HOME XDG_DATA_HOME
XDG_CONFIG_HOME=$(mktemp -d)
XDG_DATA_HOME=$(mktemp -d)
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null
rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$work"' EXIT

"$build/vellmore-demo-server" --port 0 >"$work/server.out" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
    port=$(grep -oE '127\.0\.0\.1:[0-9]+' "$work/server.out" | head -1 | cut -d: -f2 || true)
    [ -n "$port" ] && break
    sleep 0.05
done
if [ -z "$port" ]; then
    echo "the demo server did not start:" >&2
    cat "$work/server.out" >&2
    exit 1
fi
base="http://127.0.0.1:$port"

# run NAME COMMAND...: one run; appends "wall_ms cpu_ms rss_kb paint_ms" to $work/NAME. The
# launch instant is taken just before `time` starts the chain that ends in COMMAND, so the
# chain's own start-up (timeout, /usr/bin/time) counts in every run alike.
run() {
    local name=$1
    shift
    local TIMEFORMAT='%3R %3U %3S' times rss launched painted
    launched=$EPOCHREALTIME
    times=$({ time timeout 30 /usr/bin/time -f '%M' -o "$work/rss" "$@" \
        >/dev/null 2>"$work/stderr"; } 2>&1) || {
        echo "$name failed:" >&2
        cat "$work/stderr" >&2
        exit 1
    }
    rss=$(tail -1 "$work/rss")
    painted=$(sed -n 's/.*bench: painted at \([0-9]*\) us.*/\1/p' "$work/stderr" | head -1)
    awk -v t="$times" -v rss="$rss" -v launched="${launched/,/.}" -v painted="$painted" \
        'BEGIN { split(t, a, " ");
        paint = painted == "" ? "-" : sprintf("%.1f", (painted - launched * 1e6) / 1000);
        printf "%.1f %.1f %d %s\n", a[1] * 1000, (a[2] + a[3]) * 1000, rss, paint }' \
        >>"$work/$name"
}

# run_rows NAME BUILD: vellmore of BUILD to its rows painted; checks that a whole feed was.
run_rows() {
    VELLMORE_BENCH_QUIT_AFTER_PAINT=rows run "$1" "$2/vellmore" -base "$base"
    grep -q 'bench: 40 rows painted' "$work/stderr" || {
        echo "$1: the run did not paint the 40 rows of the demo feed:" >&2
        cat "$work/stderr" >&2
        exit 1
    }
}

median() { # median of column $2 of file $1
    cut -d' ' -f"$2" "$1" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'
}
