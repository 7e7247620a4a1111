#!/usr/bin/env bash
# Builds the program for 64-bit Windows on this Debian machine: installs the MinGW-w64
# cross toolchain, Wine and NSIS; cross-builds the libraries from Debian's source packages
# into a cache outside the build tree (scripts/windows/build-libraries.sh); builds
# tarvil.exe, tarvil-data.exe, the tests and the benchmarks into build-windows/ and the
# installer build-windows/Tarvil-Setup-VERSION.exe.
#
# Usage: scripts/build-windows.sh [cmake -D options]
# Environment: TARVIL_MINGW_CACHE (library cache, default /var/cache/tarvil-mingw),
#              TARVIL_NICE (niceness of the library builds, default 15).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/install-deps.sh --windows

# apt-get source needs the Debian source entries; the list is mended once, in place.
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
if [ "$("${as_root[@]}" python3 scripts/windows/enable-deb-src.py)" = "changed" ] ||
   ! apt-get source --print-uris --only-source zlib >/dev/null 2>&1; then
  "${as_root[@]}" apt-get update
fi

start=$(date +%s)
prefix=$(nice -n "${TARVIL_NICE:-15}" scripts/windows/build-libraries.sh | tail -n 1)
echo "libraries ready in $prefix ($(( $(date +%s) - start )) s)"

cmake -S . -B build-windows \
      -DCMAKE_TOOLCHAIN_FILE="$root/scripts/windows/mingw-toolchain.cmake" \
      -DTARVIL_MINGW_PREFIX="$prefix" \
      -DCMAKE_CROSSCOMPILING_EMULATOR="$root/scripts/windows/wine-run.sh" \
      -DCMAKE_BUILD_TYPE=Release -DTARVIL_BUILD_TESTS=ON -DTARVIL_BUILD_BENCHMARKS=ON "$@"
cmake --build build-windows -j"$(nproc)"

if [ -f build-windows/bin/tarvil.exe ]; then
  version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-windows/CMakeCache.txt)
  makensis -V2 -DVERSION="$version" -DBIN_DIR="$root/build-windows/bin" \
           -DOUT_FILE="$root/build-windows/Tarvil-Setup-$version.exe" scripts/windows/installer.nsi
  echo "built build-windows/bin/tarvil.exe and build-windows/Tarvil-Setup-$version.exe" \
       "in $(( $(date +%s) - start )) s"
else
  echo "built the data tool and the tests in build-windows/bin in $(( $(date +%s) - start )) s"
fi
