#!/usr/bin/env bash
# The data-file benchmark (cipher and the load plus save of 100 MB) and the test-start
# benchmark, of the Linux build and of the Windows build under Wine, one after the other
# in the same run, so that the figures stand side by side. Needs build/ and
# build-windows/ built with their benchmarks (scripts/build.sh, scripts/build-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/../.."
run=scripts/windows/wine-run.sh
display=(xvfb-run -a -s "-screen 0 1280x1024x24")
datafile=(--benchmark_filter='BM_EncryptBuffer|BM_DecryptBuffer|BM_LoadPlusSave100MB')

echo "== Linux: bench_datafile"
build/bin/bench_datafile "${datafile[@]}"
echo "== Windows under Wine: bench_datafile.exe"
"$run" build-windows/bin/bench_datafile.exe "${datafile[@]}"
echo "== Linux: bench_test_start"
"${display[@]}" build/bin/bench_test_start
echo "== Windows under Wine: bench_test_start.exe"
"${display[@]}" "$run" build-windows/bin/bench_test_start.exe
