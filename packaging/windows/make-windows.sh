#!/bin/sh
# Cross-builds Vellmore for 64-bit Windows and packs it:
#   OUT/Vellmore-<version>-win64.zip    the portable program folder
#   OUT/Vellmore-<version>-setup.exe    the NSIS installer (per user, no administrator rights)
#   OUT/Vellmore/                       the program folder both are made from
# The cross toolchain comes from build-toolchain.sh (built once, then cached).
#   make-windows.sh [OUT [HOST_BUILD]]     (default build-windows build)
# HOST_BUILD is a native build of this tree, whose icon scaler (vellmore-icon-resize) the cross
# build runs.
# VELLMORE_WINDOWS_TESTS=ON also builds the unit tests of the client and the store (OUT/tests/).
set -eu

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=${1:-build-windows}
mkdir -p "$out"
out=$(cd "$out" && pwd)
host_build=$(cd "${2:-build}" && pwd)
jobs=${VELLMORE_WINDOWS_JOBS:-$(nproc)}
[ "$jobs" -le 6 ] || jobs=6
triple=x86_64-w64-mingw32

prefix=$("$here/build-toolchain.sh" | tail -n 1)
[ -f "$prefix/.complete" ] || { echo "make-windows: no toolchain" >&2; exit 1; }

# Toolchains of this cache that another key has replaced.
for old in "$(dirname "$prefix")"/toolchain-*; do
  [ "$old" = "$prefix" ] || [ ! -d "$old" ] || rm -rf "$old"
done

launcher=
command -v ccache >/dev/null && launcher=-DCMAKE_CXX_COMPILER_LAUNCHER=ccache
cmake -S "$root" -B "$out/cmake" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$here/mingw64.cmake" -DVELLMORE_WINDOWS_PREFIX="$prefix" \
  -DCMAKE_PREFIX_PATH="$prefix" -DQT_HOST_PATH=/usr \
  -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_BUILD_TYPE=Release -DVELLMORE_WERROR=ON -DVELLMORE_BUILD_BENCH=OFF \
  -DVELLMORE_HOST_TOOLS="$host_build" \
  -DVELLMORE_BUILD_TESTS="${VELLMORE_WINDOWS_TESTS:-OFF}" $launcher >"$out/configure.log" ||
  { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out/cmake" -j"$jobs"

version=$(sed -n 's/^project(vellmore VERSION \([0-9.]*\) .*/\1/p' "$root/CMakeLists.txt")
build_number=$(sed -n 's/^set(VELLMORE_BUILD_NUMBER \([0-9]*\))/\1/p' "$root/CMakeLists.txt")
app_id=$(sed -n 's/^set(VELLMORE_APP_ID "\(.*\)")/\1/p' "$root/CMakeLists.txt")

# The DLLs a program or library needs that come with the toolchain (Qt, libcurl) or the
# compiler (the C++ runtime, winpthreads); Windows' own are left out.
dll_folders="$prefix/bin $(dirname "$($triple-g++-posix -print-libgcc-file-name)") /usr/$triple/lib"
find_dll() {
  for d in $dll_folders; do
    if [ -f "$d/$1" ]; then
      echo "$d/$1"
      return
    fi
  done
}
# Windows' own DLLs, by the names Wine gives its copies of them.
wine_dlls=/usr/lib/x86_64-linux-gnu/wine/x86_64-windows
system_dll() {
  case "$1" in api-ms-win-* | ext-ms-win-*) return 0 ;; esac
  [ -e "$wine_dlls/$(echo "$1" | tr '[:upper:]' '[:lower:]')" ]
}
# deploy FILE DIR: copies the DLLs FILE needs, and theirs, into DIR; fails on one that is
# neither there nor Windows' own.
deploy() {
  for name in $($triple-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p'); do
    [ -f "$2/$name" ] && continue
    dll=$(find_dll "$name")
    if [ -z "$dll" ]; then
      system_dll "$name" && continue
      echo "make-windows: $1 needs $name, which is nowhere to be found" >&2
      exit 1
    fi
    cp "$dll" "$2/"
    deploy "$2/$name" "$2"
  done
}

program=$out/Vellmore
rm -rf "$program"
mkdir -p "$program/platforms"
cp "$out/cmake/vellmore.exe" "$program/"
cp "$prefix/plugins/platforms/qwindows.dll" "$program/platforms/"
deploy "$program/vellmore.exe" "$program"
deploy "$program/platforms/qwindows.dll" "$program"
find "$program" -name '*.exe' -o -name '*.dll' | xargs $triple-strip --strip-unneeded

# The unit tests run beside the same DLLs.
if [ "${VELLMORE_WINDOWS_TESTS:-OFF}" = ON ]; then
  rm -rf "$out/tests"
  mkdir -p "$out/tests"
  for t in $(find "$out/cmake/tests" -name '*_test.exe'); do
    cp "$t" "$out/tests/"
    deploy "$t" "$out/tests"
  done
fi

base=Vellmore-$version-win64
rm -f "$out/$base.zip"
(cd "$out" && rm -rf "$base" && cp -r Vellmore "$base" && zip -q -r -9 "$base.zip" "$base" && rm -rf "$base")

makensis -V2 -DVERSION="$version" -DBUILD_NUMBER="$build_number" -DAPP_ID="$app_id" \
  -DPROGRAM_DIR="$program" -DICON="$here/vellmore.ico" -DOUTFILE="$out/Vellmore-$version-setup.exe" \
  "$here/installer.nsi"

ls -l "$out/$base.zip" "$out/Vellmore-$version-setup.exe"
