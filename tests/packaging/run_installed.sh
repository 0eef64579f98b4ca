#!/usr/bin/env bash
# run_installed.sh INSTALL_PREFIX BUILD_DIR
# The installed program runs on its own: a copy of the install tree in a fresh place, started
# through a symlink from elsewhere against the installed demo server, loads the transport module
# from its own tree and ends with status 0. Nothing in the installed binaries leads back to the
# build folder.
set -euo pipefail
prefix=$1
build=$(cd "$2" && pwd -P)

work=$(mktemp -d)
server=
cleanup() {
    [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cp -a "$prefix" "$work/tree"
tree=$(cd "$work/tree" && pwd -P)
module=$(find "$tree" -name 'libvellmore_http.so' -print -quit)
[ -n "$module" ] || fail "no transport module in the install tree"
# Neither a run path into the build folder nor the module's path there. (Debug information may
# name the build folder; it plays no part in finding anything.)
for f in "$tree/bin/vellmore" "$module"; do
    if readelf -d "$f" | grep -E 'R(UN)?PATH' | grep -qF "$build"; then
        fail "$f has a run path into the build folder $build"
    fi
    if grep -qF "$build/$(basename "$module")" "$f"; then
        fail "$f names the module in the build folder $build"
    fi
done

"$tree/bin/vellmore-demo-server" --port 0 >"$work/server.log" 2>&1 &
server=$!
# Waits as long as the server runs; the test's time-out ends a server that never listens.
url=
while [ -z "$url" ]; do
    kill -0 "$server" 2>/dev/null || fail "the demo server did not start: $(cat "$work/server.log")"
    url=$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$work/server.log" || true)
    [ -n "$url" ] || sleep 0.05
done

mkdir "$work/elsewhere"
ln -s "$tree/bin/vellmore" "$work/elsewhere/vellmore"
# The module loads once the window has been painted (or 0.3 s after start at the latest),
# so the run lasts past that.
status=0
env -u LD_LIBRARY_PATH QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$work/config" \
    XDG_DATA_HOME="$work/data" \
    LD_DEBUG=files LD_DEBUG_OUTPUT="$work/ld" \
    timeout 60 "$work/elsewhere/vellmore" -exit 2s -base "$url" >"$work/out" 2>&1 || status=$?
[ "$status" = 0 ] || fail "vellmore -exit 2s ended with $status: $(cat "$work/out")"

loaded=$(cat "$work"/ld.* | grep -o 'file=[^ ]*libvellmore_http\.so' | head -n1 | cut -d= -f2)
[ -n "$loaded" ] || fail "the transport module was never loaded"
[ "$(readlink -f "$loaded")" = "$(readlink -f "$module")" ] ||
    fail "the transport module came from $loaded, not from the install tree"
echo "ok: $loaded"
