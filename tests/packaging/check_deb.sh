#!/usr/bin/env bash
# check_deb.sh BUILD_DIR
# Builds the Debian package from the build (as `make package` does, into a temporary folder),
# then: its control fields are filled, its dependencies were computed and name the Qt and libcurl
# packages, it carries both programs with their man pages, the module and the desktop files, and
# the packaged program prints the same usage listing as the one in the build.
set -euo pipefail
build=$(cd "$1" && pwd -P)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
    fail "cpack: $(cat "$work/cpack.log")"
deb=$(find "$work/out" -maxdepth 1 -name 'vellmore_*.deb' -print -quit)
[ -n "$deb" ] || fail "no package written: $(cat "$work/cpack.log")"

info=$(dpkg-deb -I "$deb")
echo "$info"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = vellmore ] || fail "Package: $(field Package)"
[ "$(field Version)" = 0.33.23 ] || fail "Version: $(field Version)"
for f in Section Maintainer Architecture Description Installed-Size; do
    [ -n "$(field "$f")" ] || fail "no $f field"
done
depends=$(field Depends)
for p in libqt6widgets6 libqt6gui6 libqt6core6 libcurl4 libc6 libstdc++6; do
    grep -qE "(^|, )${p//+/\\+}( |,|$)" <<<"$depends" || fail "Depends lacks $p: $depends"
done

contents=$(dpkg-deb -c "$deb")
for path in ./usr/bin/vellmore ./usr/bin/vellmore-demo-server \
    ./usr/share/man/man1/vellmore.1 ./usr/share/man/man1/vellmore-demo-server.1 \
    ./usr/share/applications/app.vellmore.desktop.desktop \
    ./usr/share/metainfo/app.vellmore.desktop.metainfo.xml \
    ./usr/share/icons/hicolor/512x512/apps/app.vellmore.desktop.png \
    ./usr/lib/vellmore/libvellmore_http.so; do
    grep -qE " $path$" <<<"$contents" || fail "the package lacks $path"
done

dpkg-deb -x "$deb" "$work/root"
packaged=0; "$work/root/usr/bin/vellmore" -h 2>"$work/packaged" || packaged=$?
built=0; "$build/vellmore" -h 2>"$work/built" || built=$?
[ "$packaged" = 0 ] && [ "$built" = 0 ] || fail "vellmore -h ended with $packaged (build: $built)"
[ "$(head -n1 "$work/packaged")" = "Usage of $work/root/usr/bin/vellmore:" ] ||
    fail "first line: $(head -n1 "$work/packaged")"
diff <(tail -n +2 "$work/built") <(tail -n +2 "$work/packaged") ||
    fail "the packaged usage listing differs from the build's"
grep -q -- '-window string' "$work/packaged" || fail "no usage listing: $(cat "$work/packaged")"
echo "ok: $deb"
