#!/usr/bin/env bash
# Builds the synchronisation input fuzzer (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs it on a copy of the seed corpus.
#
# Usage: scripts/fuzz.sh [seconds] [extra libFuzzer options...]   (default 60 seconds)
#
# Inputs that reach new code are merged back into tests/fuzz/corpus/ (keep only small,
# meaningful ones in a commit). A crashing input is left as build-fuzz/crash-* and the
# run ends with libFuzzer's report.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVIL_BUILD_FUZZ=ON -DTARVIL_BUILD_TESTS=OFF -DTARVIL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_sync -j2

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvil-fuzz-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/tmp"
cp tests/fuzz/corpus/* "$work/corpus/"

status=0
TMPDIR="$work/tmp" build-fuzz/bin/fuzz_sync "$work/corpus" \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -dict=tests/fuzz/sync.dict -artifact_prefix="$PWD/build-fuzz/" -print_final_stats=1 "$@" || status=$?

# Keep what reached new code, merged against the committed seeds.
TMPDIR="$work/tmp" build-fuzz/bin/fuzz_sync -merge=1 tests/fuzz/corpus "$work/corpus" \
    >"$work/merge.log" 2>&1 || echo "merge failed, see the run's output" >&2
exit "$status"
