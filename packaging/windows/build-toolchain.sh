#!/bin/sh
# Builds the cross toolchain for 64-bit Windows once and keeps it outside the work tree:
#   $VELLMORE_WINDOWS_CACHE (default ~/.cache/vellmore-windows)/toolchain-<key>
# where <key> is a hash of the source versions, the compilers' and Debian packages' versions and
# these build files, so a change to any of them builds a new one and an unchanged one is reused.
# Prints the toolchain folder on its last line.
#
# The pieces, each from Debian (binary packages or source packages fetched by fetch-sources.sh):
#   qtbase 6 (Core, Gui, Widgets, Network without TLS; the windows platform plugin and the
#            Windows styles), with Debian's host Qt providing moc, rcc and uic
#   libcurl  with Schannel (Windows' own TLS and certificate store), zlib, no OpenSSL
#   SQLite   the amalgamation, with Debian's compile options and FTS5
#   GoogleTest from /usr/src/googletest, cpp-httplib's single header (test servers),
#            nlohmann/json's headers
# The CPU-seconds of each piece are written to <toolchain>/cpu-seconds.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
cache=${VELLMORE_WINDOWS_CACHE:-$HOME/.cache/vellmore-windows}
jobs=${VELLMORE_WINDOWS_JOBS:-$(nproc)}
[ "$jobs" -le 6 ] || jobs=6
triple=x86_64-w64-mingw32
mkdir -p "$cache"

log() { echo "build-toolchain: $*" >&2; }

pkgver() { dpkg-query -W -f='${Package} ${Version}\n' "$@"; }

cross_cmake() {
  cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/mingw64.cmake" -DVELLMORE_WINDOWS_PREFIX="$stage" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$stage" "$@"
}

# SQLite: the amalgamation is made from the source tree with the host's compiler and tclsh, then
# compiled for Windows as a static library.
sqlite_build() {
  mkdir -p "$work/sqlite-host"
  (cd "$work/sqlite-host" && "$src/sqlite3/configure" --quiet >/dev/null && make -s sqlite3.c sqlite3.h >/dev/null)
  # Debian's own options (debian/rules), and FTS5 for the full-text search.
  set -- -O2 -fno-strict-aliasing \
    -DSQLITE_SECURE_DELETE -DSQLITE_ENABLE_COLUMN_METADATA \
    -DSQLITE_ENABLE_FTS3 -DSQLITE_ENABLE_FTS3_PARENTHESIS -DSQLITE_ENABLE_FTS5 \
    -DSQLITE_ENABLE_RTREE=1 -DSQLITE_SOUNDEX=1 -DSQLITE_ENABLE_UNLOCK_NOTIFY \
    -DSQLITE_OMIT_LOOKASIDE=1 -DSQLITE_ENABLE_DBSTAT_VTAB -DSQLITE_ALLOW_ROWID_IN_VIEW \
    -DSQLITE_ENABLE_UPDATE_DELETE_LIMIT=1 -DSQLITE_ENABLE_JSON1 \
    -DSQLITE_LIKE_DOESNT_MATCH_BLOBS -DSQLITE_THREADSAFE=1 -DSQLITE_USE_URI=1 \
    -DSQLITE_MAX_SCHEMA_RETRY=25 -DSQLITE_ENABLE_STMTVTAB -DSQLITE_MAX_VARIABLE_NUMBER=250000 \
    -DSQLITE_OMIT_LOAD_EXTENSION -DSQLITE_WIN32_MALLOC
  $triple-gcc-posix "$@" -c "$work/sqlite-host/sqlite3.c" -o "$work/sqlite3.o"
  $triple-gcc-ar-posix rcs "$stage/lib/libsqlite3.a" "$work/sqlite3.o"
  cp "$work/sqlite-host/sqlite3.h" "$src/sqlite3/src/sqlite3ext.h" "$stage/include/"
}
# libcurl as a DLL with Schannel; zlib linked in statically from Debian's MinGW zlib.
curl_build() {
  cross_cmake -S "$src/curl" -B "$work/curl" -DBUILD_SHARED_LIBS=ON -DBUILD_CURL_EXE=OFF \
    -DBUILD_TESTING=OFF -DENABLE_MANUAL=OFF -DCURL_USE_SCHANNEL=ON -DCURL_USE_OPENSSL=OFF \
    -DCURL_WINDOWS_SSPI=ON -DENABLE_UNICODE=ON -DCURL_ZLIB=ON \
    -DZLIB_LIBRARY=/usr/$triple/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triple/include \
    -DCURL_BROTLI=OFF -DCURL_ZSTD=OFF -DUSE_NGHTTP2=OFF -DCURL_USE_LIBSSH2=OFF \
    -DCURL_USE_LIBPSL=OFF -DCURL_DISABLE_LDAP=ON -DCURL_CA_BUNDLE=none -DCURL_CA_PATH=none \
    -DCURL_STATIC_CRT=OFF >"$work/curl-configure.log"
  cmake --build "$work/curl" -j"$jobs" >"$work/curl-build.log"
  cmake --install "$work/curl" >/dev/null
}
# GoogleTest and GoogleMock, static.
gtest_build() {
  cross_cmake -S /usr/src/googletest -B "$work/googletest" -DBUILD_SHARED_LIBS=OFF \
    -Dgtest_disable_pthreads=OFF >"$work/googletest-configure.log"
  cmake --build "$work/googletest" -j"$jobs" >"$work/googletest-build.log"
  cmake --install "$work/googletest" >/dev/null
}
# qtbase: what the program uses, shared, with the bundled image and text libraries. Debian's
# source leaves out src/3rdparty/wintab, hence no tablet events; Direct2D stays on, as the
# DirectWrite font database depends on it; with OpenGL off, its run-time choice (dynamicgl) must
# go too, or the windows platform plugin does not compile.
qt_build() {
  cross_cmake -S "$src/qt6-base" -B "$work/qtbase" \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_QMAKE_TARGET_MKSPEC=win32-g++ -DBUILD_SHARED_LIBS=ON \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF -DFEATURE_sql=OFF -DFEATURE_testlib=OFF \
    -DFEATURE_printsupport=OFF -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF \
    -DFEATURE_vulkan=OFF -DFEATURE_icu=OFF -DFEATURE_glib=OFF -DFEATURE_openssl=OFF \
    -DFEATURE_ssl=OFF -DFEATURE_schannel=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF \
    -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_pcre2=OFF \
    -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_tabletevent=OFF -DFEATURE_direct2d=ON \
    -DFEATURE_dynamicgl=OFF -DFEATURE_networklistmanager=OFF \
    >"$work/qtbase-configure.log"
  cmake --build "$work/qtbase" -j"$jobs" >"$work/qtbase-build.log"
  cmake --install "$work/qtbase" >/dev/null
}
# Each piece runs as a process of its own (build-toolchain.sh --piece NAME), so that its CPU time
# can be measured; the folders come from the environment of the run that started it.
if [ "${1:-}" = --piece ]; then
  "${2}_build"
  exit 0
fi

versions=$("$here/fetch-sources.sh" --versions "$cache/sources" qt6-base curl sqlite3 cpp-httplib)
key=$( {
  echo "$versions"
  pkgver g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev libz-mingw-w64-dev qt6-base-dev \
    qt6-base-dev-tools googletest nlohmann-json3-dev
  cat "$here/build-toolchain.sh" "$here/mingw64.cmake"
} | sha256sum | cut -c1-16)
prefix=$cache/toolchain-$key

# One build at a time per cache; a second caller waits and then finds it made.
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

log "building $prefix with -j$jobs"
"$here/fetch-sources.sh" "$cache/sources" qt6-base curl sqlite3 cpp-httplib
src=$cache/sources
# Built in place; only a finished folder has .complete. A build that was interrupted goes on
# where it stopped: the pieces done are kept, and the build folders of the others are reused.
work=$cache/work-$key
stage=$prefix
mkdir -p "$work" "$stage/lib/pkgconfig" "$stage/include"
export src work stage jobs

# piece NAME: runs NAME_build, unless an earlier run finished it, and records its user+system
# CPU-seconds (children included) and wall time; a run that failed adds its share too.
piece() {
  name=$1
  [ -f "$work/$name.done" ] && return
  log "$name"
  start=$(date +%s)
  status=0
  /usr/bin/time -f '%U %S' -o "$work/$name.time" "$here/build-toolchain.sh" --piece "$name" ||
    status=$?
  grep -v '^Command' "$work/$name.time" |
    awk -v wall=$(($(date +%s) - start)) '{ print $1 + $2, wall }' >>"$work/$name.cpu"
  [ "$status" = 0 ] || exit "$status"
  touch "$work/$name.done"
}


cp "$src/cpp-httplib/httplib.h" "$stage/include/"
cat >"$stage/lib/pkgconfig/cpp-httplib.pc" <<PC
prefix=\${pcfiledir}/../..
includedir=\${prefix}/include
Name: cpp-httplib
Description: A C++ HTTP/HTTPS server and client library (header only)
Version: $(echo "$versions" | awk '$1 == "cpp-httplib" { sub(/\+.*/, "", $2); print $2 }')
Cflags: -I\${includedir}
Libs: -lws2_32 -lcrypt32
PC
cp -r /usr/include/nlohmann "$stage/include/"
mkdir -p "$stage/share/cmake"
cp -r /usr/share/cmake/nlohmann_json "$stage/share/cmake/"

piece sqlite
piece curl
piece gtest
piece qt

for name in sqlite curl gtest qt; do
  awk -v n="$name" '{ cpu += $1; wall += $2 }
    END { printf "%-10s %7.0f CPU-seconds %5d s wall\n", n, cpu, wall }' "$work/$name.cpu"
done >"$stage/cpu-seconds"
echo "$versions" >"$stage/versions"
touch "$prefix/.complete"
rm -rf "$work"
log "done: $(awk '{ s += $2 } END { print s }' "$prefix/cpu-seconds") CPU-seconds"
cat "$prefix/cpu-seconds" >&2
echo "$prefix"
