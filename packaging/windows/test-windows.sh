#!/bin/bash
# Tests the Windows build under Wine, on an X server of its own (run it under xvfb-run -a):
#   1. the unit tests of the client and the store (OUT/tests/*.exe) against their loopback
#      servers;
#   2. the program (OUT/Vellmore/vellmore.exe) against the Linux demo server: the start-up
#      requests, the 40 rows of the demo feed painted, -exit, the usage and a command-line error
#      with their exact texts and exit statuses, the preferences and the store written in the
#      user's application data folders (a user name with non-ASCII letters);
#   3. the installer run silently (/S), the installed program started, the uninstaller run.
#   test-windows.sh OUT LINUX_BUILD     (LINUX_BUILD holds vellmore and vellmore-demo-server)
# Every Wine step has a time-out, and the Wine prefix (OUT/wine, made anew) is shut down at the
# end. The last line counts the checks: "N passed, N failed".
set -u

out=$(cd "$1" && pwd)
linux=$(cd "$2" && pwd)
version=$(sed -n 's/^project(vellmore VERSION \([0-9.]*\) .*/\1/p' "$(dirname "$0")/../../CMakeLists.txt")

export WINEPREFIX=$out/wine
export WINEDEBUG=-all
# No Mono or Gecko installation prompts: neither is needed.
export WINEDLLOVERRIDES="mscoree=;mshtml="
# Wine names the Windows user after the Unix one: a name with letters outside ASCII and any one
# code page puts every user folder the program writes to there.
winuser="Zoë Åström"
export USER=$winuser LOGNAME=$winuser
unset VELLMORE_API VELLMORE_BENCH_QUIT_AFTER_PAINT

work=$out/test-work
rm -rf "$work" "$WINEPREFIX"
mkdir -p "$work"
passed=0
failed=0
server=

finish() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  timeout -k 5 30 wineserver -k 2>/dev/null
  timeout -k 5 30 wineserver -w 2>/dev/null
}
trap finish EXIT

pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }
# check NAME COMMAND...: passes when COMMAND succeeds.
check() {
  local name=$1
  shift
  if "$@"; then pass "$name"; else fail "$name"; fi
}
# wine_run SECONDS LOG PROGRAM ARG...: runs PROGRAM under Wine with a time-out, its standard
# output and error in LOG; returns its exit status (124 on the time-out).
wine_run() {
  local seconds=$1 log=$2
  shift 2
  timeout -k 10 "$seconds" wine "$@" >"$log" 2>&1 </dev/null
}
summary() {
  echo "windows: $passed passed, $failed failed"
  [ "$failed" = 0 ]
}

echo "--- Wine prefix"
if ! timeout -k 10 300 wineboot -i >"$work/wineboot.log" 2>&1; then
  cat "$work/wineboot.log"
  fail "wineboot"
  summary
  exit 1
fi
timeout -k 5 60 wineserver -w
# Wine's own fonts (fonts-wine), or text falls back to a serif.
mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
check "Wine's fonts in the prefix" cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
users=$WINEPREFIX/drive_c/users/$winuser
check "the Windows user folder has the non-ASCII name" test -d "$users"

echo "--- unit tests"
# unit NAME SECONDS EXE [GTEST_FILTER]: one run of a test program. Under Wine the store's tests
# now and then never return (seen in different tests, waiting in SQLite's file locks or on the
# store's writer thread; not seen on Linux, not understood): a run that times out is tried
# again, twice at most, and says so.
unit() {
  local name=$1 seconds=$2 exe_path=$3 status try
  shift 3
  for try in 1 2 3; do
    wine_run "$seconds" "$work/$name.log" "$exe_path" "$@"
    status=$?
    [ "$status" = 124 ] || [ "$status" = 137 ] || break
    echo "note: $name timed out after ${seconds} s at: $(grep '^\[ RUN' "$work/$name.log" | tail -n 1)"
    mv "$work/$name.log" "$work/$name.timed-out-$try.log"
  done
  tail -n 1 "$work/$name.log"
  if [ "$status" = 0 ]; then pass "$name"; else
    grep -E '^\[  FAILED  \]|Failure' "$work/$name.log" | cut -c1-200 | head -n 40
    fail "$name (status $status)"
  fi
}
# The schema cases run one program each: in one process, the second of them hung more often.
schema_cases="NoFile EmptyFile Version0WithoutTables"
for exe_path in "$out"/tests/*_test.exe; do
  t=$(basename "$exe_path" .exe)
  case $t in
  client_test) unit "$t" 400 "$exe_path" --gtest_filter=-RealTimeout.* ;;
  store_test)
    unit "$t" 120 "$exe_path" --gtest_filter=-Store/SchemaFrom.*
    for c in $schema_cases; do
      unit "$t ($c)" 60 "$exe_path" --gtest_filter="Store/SchemaFrom.*/$c"
    done
    ;;
  *) unit "$t" 180 "$exe_path" ;;
  esac
done
wine_run 120 "$work/client_real_timeout.log" "$out/tests/client_test.exe" --gtest_filter=RealTimeout.*
check "client_real_timeout_test" grep -q '^\[  PASSED  \]' "$work/client_real_timeout.log"

echo "--- the program against the demo server"
"$linux/vellmore-demo-server" --port 0 >"$work/server.log" 2>&1 &
server=$!
port=
for _ in $(seq 100); do
  port=$(grep -oE '127\.0\.0\.1:[0-9]+' "$work/server.log" | head -n 1 | cut -d: -f2)
  [ -n "$port" ] && break
  sleep 0.05
done
base=http://127.0.0.1:$port
exe=$out/Vellmore/vellmore.exe

# The usage and a command-line error: the texts and statuses of the Linux build, the program's
# name aside.
for args in "-h" "-bogus" "-exit soon"; do
  # shellcheck disable=SC2086
  "$linux/vellmore" $args >"$work/linux.out" 2>&1
  linux_status=$?
  # shellcheck disable=SC2086
  wine_run 60 "$work/win.out" "$exe" $args
  win_status=$?
  sed -e "s|$linux/vellmore|PROGRAM|" "$work/linux.out" >"$work/linux.txt"
  tr -d '\r' <"$work/win.out" | sed -e "s|$exe|PROGRAM|" -e 's|[A-Za-z]:\\[^:]*vellmore.exe|PROGRAM|' \
    >"$work/win.txt"
  check "vellmore $args: exit status $win_status (Linux $linux_status)" test "$win_status" = "$linux_status"
  check "vellmore $args: the Linux build's text" cmp -s "$work/linux.txt" "$work/win.txt" ||
    diff "$work/linux.txt" "$work/win.txt" | head -n 20
done

# Start-up to the 40 rows of the demo feed painted.
: >"$work/server.requests"
lines_before=$(wc -l <"$work/server.log")
VELLMORE_BENCH_QUIT_AFTER_PAINT=rows wine_run 120 "$work/rows.log" "$exe" -base "$base"
status=$?
tr -d '\r' <"$work/rows.log" >"$work/rows.txt"
check "start-up to the rows painted: exit status 0 (got $status)" test "$status" = 0
check "40 rows painted" grep -q '^vellmore: bench: 40 rows painted' "$work/rows.txt"
tail -n +"$((lines_before + 1))" "$work/server.log" | sort >"$work/server.requests"
# The Linux build's start-up, the same way, on the offscreen platform with folders of its own.
lines_before=$(wc -l <"$work/server.log")
linux_home=$work/linux-home
mkdir -p "$linux_home"
XDG_CONFIG_HOME=$linux_home/config XDG_DATA_HOME=$linux_home/data QT_QPA_PLATFORM=offscreen \
  VELLMORE_BENCH_QUIT_AFTER_PAINT=rows timeout -k 5 60 "$linux/vellmore" -base "$base" \
  >"$work/linux-rows.log" 2>&1
sleep 0.5
tail -n +"$((lines_before + 1))" "$work/server.log" | sort >"$work/linux.requests"
echo "start-up requests seen by the server (Windows build):"
sed 's/^/  /' "$work/server.requests"
check "the start-up requests are the Linux build's" \
  sh -c "test -s '$work/server.requests' && cmp -s '$work/server.requests' '$work/linux.requests'" ||
  diff "$work/linux.requests" "$work/server.requests"

roaming="$users/AppData/Roaming/app.vellmore.desktop"
local_data="$users/AppData/Local/app.vellmore.desktop"
check "preferences in %APPDATA%\\app.vellmore.desktop\\preferences.ini" \
  grep -q "$base" "$roaming/preferences.ini"

# -exit, with the store's first writes in place by then.
wine_run 120 "$work/exit.log" "$exe" -base "$base" -exit 4s
status=$?
check "-exit 4s ends the program with status 0 (got $status)" test "$status" = 0
check "the store in %LOCALAPPDATA%\\app.vellmore.desktop\\store.sqlite" test -s "$local_data/store.sqlite"
check "the store holds the demo feed" sh -c "sqlite3 '$local_data/store.sqlite' 'SELECT count(*) FROM stories' | grep -qv '^0$'"

echo "--- the installer"
setup=$out/Vellmore-$version-setup.exe
wine_run 180 "$work/setup.log" "$setup" /S
status=$?
installed="$users/AppData/Local/Programs/Vellmore"
check "setup /S: exit status 0 (got $status)" test "$status" = 0
check "installed for the user, without administrator rights" test -f "$installed/vellmore.exe"
check "a Start-menu entry" test -f "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vellmore.lnk"
check "an uninstaller" test -f "$installed/uninstall.exe"
VELLMORE_BENCH_QUIT_AFTER_PAINT=rows wine_run 120 "$work/installed.log" "$installed/vellmore.exe" -base "$base"
status=$?
check "the installed program starts and paints the wire (status $status)" \
  sh -c "test $status = 0 && tr -d '\r' <'$work/installed.log' | grep -q '^vellmore: bench: 40 rows painted'"
# The uninstaller hands over to a copy of itself in the temporary folder and returns at once;
# the copy's work shows as the folders going.
wine_run 180 "$work/uninstall.log" "$installed/uninstall.exe" /S /REMOVEDATA
status=$?
check "uninstall /S /REMOVEDATA: exit status 0 (got $status)" test "$status" = 0
for _ in $(seq 120); do
  [ -e "$installed" ] || [ -e "$local_data" ] || [ -e "$roaming" ] || break
  sleep 0.5
done
check "the program is removed" test ! -e "$installed/vellmore.exe" -a ! -e "$installed/Qt6Core.dll"
check "the Start-menu entry is removed" test ! -e "$users/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Vellmore.lnk"
check "the user's data is removed when asked" test ! -e "$roaming" -a ! -e "$local_data"

summary
