#!/usr/bin/env bash
# Installs the Debian packages needed to build, run and test the program.
# Usage: scripts/install-deps.sh [--test] [--windows]
#   --test adds what the test suite needs; --windows adds the MinGW-w64 cross toolchain,
#   Wine, NSIS and the tools that fetch and unpack Debian's source packages.
set -euo pipefail

packages=(build-essential cmake pkg-config libwxgtk3.2-dev libpng-dev libsqlite3-dev zlib1g-dev
          libdeflate-dev libsodium-dev libasio-dev fonts-dejavu-core wx3.2-i18n locales)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth openssl
               imagemagick python3 sqlite3 libssl-dev clang libclang-rt-dev poppler-utils
               ghostscript)

windows_packages=(mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
                  binutils-mingw-w64-x86-64 mingw-w64-tools dpkg-dev wine wine64 nsis
                  xvfb xauth imagemagick xdotool python3 quilt autoconf automake libtool tcl)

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

as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
if [ ${#missing[@]} -gt 0 ]; then
  "${as_root[@]}" apt-get update
  "${as_root[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# The program speaks Russian whatever the system's language: its dates and month names
# need the Russian locale, which Debian generates only when it is listed.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  if grep -q '^# *ru_RU.UTF-8 UTF-8' /etc/locale.gen; then
    "${as_root[@]}" sed -i 's/^# *\(ru_RU.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  else
    echo 'ru_RU.UTF-8 UTF-8' | "${as_root[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${as_root[@]}" locale-gen
fi
