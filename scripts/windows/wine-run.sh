#!/usr/bin/env bash
# Runs a Windows program under Wine (64-bit) in the Wine prefix of the Windows build,
# made on first use, quietly, without the Mono and Gecko installers.
# Environment: TARVIL_WINEPREFIX (default build-windows/wine of the repository).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
export WINEPREFIX=${TARVIL_WINEPREFIX:-$root/build-windows/wine}
export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  wineboot --init >/dev/null 2>&1 || true
  wineserver --wait || true
fi
# Wine links the user's Desktop, Documents... to the home folder of this machine: the
# prefix gets folders of its own, so that nothing a test installs lands outside it
# (checked on every run: a prefix made by an older script may still have the links).
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then rm -f "$link" && mkdir -p "$link"; fi
done
exec wine "$@"
