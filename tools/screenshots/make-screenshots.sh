#!/usr/bin/env bash
# make-screenshots.sh BUILD_DIR OUT_FOLDER
# Starts the demo server on a free loopback port and takes the screenshots against it on an X
# server of their own (Xvfb), then stops the server. The server halts one symbol after its first
# quote, so that the watchlist can show a quote that failed.
set -euo pipefail
build=$1
out=$2
halted=TEL1L.VL
work=$(mktemp -d)
log=$work/server.log
: >"$log"
"$build/vellmore-demo-server" --port 0 --halt "$halted" >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; wait "$server" 2>/dev/null; rm -rf "$work"' EXIT
url=
for _ in $(seq 100); do
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$log" || true)
    [ -n "$url" ] && break
    sleep 0.05
done
[ -n "$url" ] || { echo "the demo server did not start: $(cat "$log")" >&2; exit 1; }
mkdir -m 700 "$work/runtime"
XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_RUNTIME_DIR=$work/runtime \
    QT_QPA_PLATFORM=xcb \
    xvfb-run -a -s '-screen 0 1400x900x24' "$build/tools/screenshots/vellmore-screenshots" \
    --base "$url" --out "$out" --halted "$halted"
