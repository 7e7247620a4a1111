#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the program.
# Usage: scripts/install-deps.sh [--test] [--windows]
#   --test adds what the test suite needs; --windows adds the MinGW-w64 cross toolchain,
#   Wine, NSIS and the tools that fetch and unpack Debian's source packages.
set -euo pipefail

packages=(build-essential cmake pkg-config libwxgtk3.2-dev libsqlite3-dev zlib1g-dev
          libsodium-dev libasio-dev fonts-dejavu-core)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openssl
               imagemagick python3 sqlite3 libssl-dev clang libclang-rt-dev poppler-utils
               ghostscript)

windows_packages=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                  binutils-mingw-w64-x86-64 mingw-w64-tools dpkg-dev wine wine64 nsis
                  xvfb xauth imagemagick xdotool python3 quilt autoconf automake libtool)

for option in "$@"; do
  case "$option" in
    --test) packages+=("${test_packages[@]}") ;;
    --windows) packages+=("${windows_packages[@]}") ;;
    *) echo "unknown option: $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update
"${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
