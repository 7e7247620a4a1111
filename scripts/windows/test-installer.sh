#!/usr/bin/env bash
# Silent install, upgrade and uninstall of build-windows/Tarvil-Setup-*.exe under Wine:
# the program folder and shortcuts are made; an upgrade keeps the user's datax.dat and
# documents; a silent uninstall removes the program and keeps the user's data, and one run
# with /REMOVEDATA (the answer yes to its question) removes the data too.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
run=$root/scripts/windows/wine-run.sh
export TARVIL_WINEPREFIX=${TARVIL_WINEPREFIX:-$root/build-windows/wine}
# TARVIL_SETUP and TARVIL_WIN_BIN name another installer and the folder it was made from.
setup=${TARVIL_SETUP:-$(ls build-windows/Tarvil-Setup-*.exe | head -n 1)}
win_bin=${TARVIL_WIN_BIN:-build-windows/bin}
target='C:\TarvilInstallTest'
folder=$TARVIL_WINEPREFIX/drive_c/TarvilInstallTest
failures=0
check() { if eval "$1"; then echo "ok: $2"; else echo "FAILED: $2"; failures=$((failures + 1)); fi; }
install() {
  "$run" "$setup" /S "/D=$target"
  wineserver_wait
}
wineserver_wait() { WINEPREFIX=$TARVIL_WINEPREFIX wineserver --wait || true; }

rm -rf "$folder"
install
check '[ -f "$folder/tarvil.exe" ] && [ -f "$folder/tarvil-data.exe" ]' "the program is installed"
check '[ -f "$folder/datax.dat" ] && [ -d "$folder/db_files" ] && [ -f "$folder/files/main2.jpg" ]' \
      "the data file, the documents and the pictures are installed"
check 'cmp -s "$folder/datax.dat" "$win_bin/datax.dat"' "the supplied data file is installed as built"
check '[ -f "$folder/uninstall.exe" ]' "the uninstaller is written"
users=$TARVIL_WINEPREFIX/drive_c/users
check '[ -n "$(find "$users" -path "*Desktop*" -name "Тарвил.lnk")" ]' "a desktop shortcut is made"
check '[ -n "$(find "$users" -path "*Start Menu*" -name "Тарвил.lnk")" ]' "a Start-menu shortcut is made"

# The user's data must survive an upgrade.
printf 'the user data' > "$folder/datax.dat"
printf 'a document of the user' > "$folder/db_files/zq_book_999.txt"
install
check '[ "$(cat "$folder/datax.dat")" = "the user data" ]' "an upgrade keeps the data file"
check '[ -f "$folder/db_files/zq_book_999.txt" ]' "an upgrade keeps the documents"
check '[ -f "$folder/tarvil.exe" ]' "an upgrade leaves the program in place"

"$run" "$folder/uninstall.exe" /S
wineserver_wait
for _ in $(seq 1 30); do [ -f "$folder/tarvil.exe" ] || break; sleep 1; done
check '[ ! -f "$folder/tarvil.exe" ] && [ ! -d "$folder/files" ]' "the uninstaller removes the program"
check '[ -z "$(find "$users" -name "Тарвил.lnk")" ]' "the uninstaller removes the shortcuts"
check '[ "$(cat "$folder/datax.dat")" = "the user data" ] && [ -f "$folder/db_files/zq_book_999.txt" ]' \
      "a silent uninstall keeps the user's data"

# Answered yes, the uninstaller's question removes the user's data and the folder.
install
printf 'a document of the user' > "$folder/db_files/zq_book_999.txt"
"$run" "$folder/uninstall.exe" /S /REMOVEDATA
wineserver_wait
for _ in $(seq 1 30); do [ -d "$folder" ] || break; sleep 1; done
check '[ ! -e "$folder/datax.dat" ] && [ ! -e "$folder/db_files" ]' \
      "an uninstall answered yes removes the data file and the documents"
check '[ ! -d "$folder" ]' "an uninstall answered yes leaves no program folder"
rm -rf "$folder"
[ "$failures" -eq 0 ]
