#!/usr/bin/env bash
# Runs a test program on a private X server (Xvfb) with a tray host (trayer) docked at its top,
# so that QSystemTrayIcon has a real tray to sit in. Both end with the test.
#   run_with_tray.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in Xvfb trayer; do
    command -v "$tool" >/dev/null || { echo "run_with_tray.sh: $tool is missing (make deps)" >&2; exit 1; }
done
pids=()
fdfile=$(mktemp)
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -f "$fdfile"' EXIT

# Xvfb picks a free display and writes its number once it accepts clients.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$fdfile" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$fdfile" ] && break
    sleep 0.1
done
[ -s "$fdfile" ] || { echo "run_with_tray.sh: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$fdfile")"

trayer --edge top --align right --widthtype pixel --width 240 --height 24 >/dev/null 2>&1 &
pids+=($!)

# The test waits for the tray to be there before it starts.
QT_QPA_PLATFORM=xcb VELLMORE_TRAY_HOST=1 "$@"
