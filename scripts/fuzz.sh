#!/usr/bin/env bash
# Builds the synchronisation input fuzzer (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs it on a copy of the seed corpus.
#
# Usage: scripts/fuzz.sh [seconds] [extra libFuzzer options...]   (default 60 seconds)
#
# After a clean run, inputs that reach new code are merged back into
# tests/fuzz/corpus/ (review them before a commit: the test suite replays every file
# there). A crashing input is left as build-fuzz/crash-* with libFuzzer's report.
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

[ "$status" -eq 0 ] || exit "$status"
# Keep what reached new code, merged into the committed corpus; only inputs cut to
# 200 bytes are considered, so that the corpus stays small.
before=$(ls tests/fuzz/corpus | wc -l)
TMPDIR="$work/tmp" build-fuzz/bin/fuzz_sync -merge=1 -max_len=200 tests/fuzz/corpus "$work/corpus" \
    >"$work/merge.log" 2>&1 || echo "merge failed:" "$(tail -3 "$work/merge.log")" >&2
echo "corpus: $before inputs before, $(ls tests/fuzz/corpus | wc -l) after the merge" >&2
