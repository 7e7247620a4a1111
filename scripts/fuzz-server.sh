#!/usr/bin/env bash
# Builds the server's input fuzzer (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) into build-fuzz/ and runs it on a copy of the seeds in
# tests/fuzz/server-corpus/, which the ordinary test suite replays.
#
# Usage: scripts/fuzz-server.sh [seconds] [extra libFuzzer options...]   (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVIL_BUILD_FUZZ=ON -DTARVIL_BUILD_TESTS=OFF -DTARVIL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz --target fuzz_server -j2

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvil-server-fuzz-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/tmp"
cp tests/fuzz/server-corpus/* "$work/corpus/"

status=0
TMPDIR="$work/tmp" build-fuzz/bin/fuzz_server "$work/corpus" \
    -max_total_time="$seconds" -max_len=8192 -timeout=20 -rss_limit_mb=2048 \
    -dict=tests/fuzz/sync.dict -artifact_prefix="$PWD/build-fuzz/server-" -print_final_stats=1 "$@" || status=$?

[ "$status" -eq 0 ] || exit "$status"
# Keep what reached new code, merged into the committed corpus (inputs up to 400 bytes).
before=$(ls tests/fuzz/server-corpus | wc -l)
TMPDIR="$work/tmp" build-fuzz/bin/fuzz_server -merge=1 -max_len=400 tests/fuzz/server-corpus "$work/corpus" \
    >"$work/merge.log" 2>&1 || echo "merge failed:" "$(tail -3 "$work/merge.log")" >&2
echo "corpus: $before inputs before, $(ls tests/fuzz/server-corpus | wc -l) after the merge" >&2
