#!/usr/bin/env bash
# Tests the Windows build under Wine: the test suites that need no display, the data file
# read and written by both builds, the real tarvil.exe on a virtual display (Xvfb), and a
# silent install, upgrade and uninstall of the installer. Builds first what is missing
# (scripts/build-windows.sh, and the Linux data tool). Screenshots and logs go to
# build-windows/test-results/.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
results=$root/build-windows/test-results

scripts/build-windows.sh
# The Linux data tool, to read what the Windows build writes and the other way round.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target tarvil-data program_data

rm -rf "$results" && mkdir -p "$results"
wine_run=$root/scripts/windows/wine-run.sh
export TARVIL_WINEPREFIX=${TARVIL_WINEPREFIX:-$root/build-windows/wine}
win_bin=$root/build-windows/bin
linux_tool=$root/build/bin/tarvil-data
failures=0
step() { echo; echo "== $*"; }
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

step "Test suites without a display, under Wine"
(cd build-windows && ctest --output-on-failure) || fail "test suites under Wine"

step "The data file: the same database gives the same file in both builds"
work=$results/data-file
mkdir -p "$work"
"$wine_run" "$win_bin/tarvil-data.exe" decrypt "$win_bin/datax.dat" "$work/windows.sqlite"
"$linux_tool" decrypt "$win_bin/datax.dat" "$work/linux.sqlite"
cmp "$work/windows.sqlite" "$work/linux.sqlite" || fail "the builds read the data file differently"
"$linux_tool" encrypt "$work/linux.sqlite" "$work/linux.dat"
"$wine_run" "$win_bin/tarvil-data.exe" encrypt "$work/linux.sqlite" "$work/windows.dat"
cmp "$work/linux.dat" "$work/windows.dat" || fail "the builds write the data file differently"
cmp "$work/linux.dat" "$win_bin/datax.dat" || fail "a data file does not survive a round trip"
# The supplied data file of the Linux build, read by the Windows build.
"$wine_run" "$win_bin/tarvil-data.exe" decrypt "$root/build/bin/datax.dat" "$work/from-linux-windows.sqlite"
"$linux_tool" decrypt "$root/build/bin/datax.dat" "$work/from-linux-linux.sqlite"
cmp "$work/from-linux-windows.sqlite" "$work/from-linux-linux.sqlite" ||
  fail "the Windows build reads the Linux build's data file differently"

if [ -f "$win_bin/tarvil.exe" ]; then
  step "The program under Wine on a virtual display"
  program=$results/program
  rm -rf "$program" && mkdir -p "$program"
  cp -r "$win_bin/tarvil.exe" "$win_bin/files" "$win_bin/db_files" "$win_bin/datax.dat" "$program/"
  xvfb-run -a -s "-screen 0 1366x768x24" \
    python3 scripts/windows/program_scenario.py "$program" "$results" || fail "the program's scenario"
  # The data file the program wrote at exit is read by the Linux build and, enciphered
  # again there, gives the same bytes.
  "$linux_tool" decrypt "$program/datax.dat" "$work/after-run.sqlite" &&
    "$linux_tool" encrypt "$work/after-run.sqlite" "$work/after-run.dat" &&
    cmp "$work/after-run.dat" "$program/datax.dat" || fail "the data file written by tarvil.exe"
  temp=$("$wine_run" cmd /c echo %TEMP% | tr -d '\r')
  temp_unix=$(TARVIL_WINEPREFIX=$TARVIL_WINEPREFIX "$wine_run" winepath -u "$temp" | tr -d '\r')
  left=$(find "$temp_unix" -maxdepth 1 -name 'zq_*' | wc -l)
  [ "$left" -eq 0 ] || fail "$left zq_ files left in Wine's temporary folder $temp_unix"

  step "The installer: silent install, upgrade and uninstall"
  scripts/windows/test-installer.sh || fail "the installer"
else
  echo "tarvil.exe was not built (TARVIL_BUILD_PROGRAM=OFF): the program and the installer are not tried"
fi

echo
if [ "$failures" -ne 0 ]; then
  echo "$failures Windows check(s) failed"
  exit 1
fi
echo "All Windows checks passed"
