#!/usr/bin/env bash
# check_window_class.sh PROGRAM DESKTOP_FILE
# On an X server of its own (Xvfb), the program's main window carries the WM_CLASS class that the
# desktop entry names as StartupWMClass, so a desktop groups the window with its launcher.
set -euo pipefail
if [ "${1:-}" != --inside ]; then
    exec xvfb-run -a -s '-screen 0 1280x800x24' "$0" --inside "$@"
fi
program=$2
desktop=$3
work=$(mktemp -d)
app=
trap '[ -n "$app" ] && kill "$app" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

expected=$(sed -n 's/^StartupWMClass=//p' "$desktop")
[ -n "$expected" ] || fail "$desktop names no StartupWMClass"

# In an address-sanitizer build, libxkbcommon-x11 (used by Qt's X11 plugin) trips the strict
# string checks in a strndup call of its own; that check is about the system library, not us.
if [ -n "${ASAN_OPTIONS:-}" ]; then export ASAN_OPTIONS="$ASAN_OPTIONS:strict_string_checks=0"; fi

# Port 9 (discard) on loopback: nothing answers, so no request holds the program up. The wait
# for the window has no limit of its own (a sanitizer build can take long to start): the test's
# time-out ends it, and the program's -exit ends the program after that at the latest.
QT_QPA_PLATFORM=xcb XDG_CONFIG_HOME="$work" XDG_DATA_HOME="$work/data" "$program" -exit 5m \
    -base http://127.0.0.1:9 \
    >"$work/out" 2>&1 &
app=$!
window=
while [ -z "$window" ]; do
    kill -0 "$app" 2>/dev/null || fail "the program ended before a window titled Vellmore appeared: $(cat "$work/out")"
    window=$(xwininfo -root -tree 2>/dev/null | awk '/"Vellmore"/ {print $1; exit}')
    [ -n "$window" ] || sleep 0.1
done

wm_class=$(xprop -id "$window" WM_CLASS)
echo "$wm_class"
class=$(sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p' <<<"$wm_class")
[ "$class" = "$expected" ] || fail "WM_CLASS class \"$class\", desktop entry StartupWMClass \"$expected\""
echo "ok: WM_CLASS class $class"
