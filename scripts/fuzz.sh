#!/usr/bin/env bash
# Builds an input fuzzer (clang, libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer)
# into build-fuzz/ and runs it on a copy of its seed corpus: the station's synchronisation
# handlers (fuzz_sync, tests/fuzz/corpus/) or, with --server, the server's handlers
# (fuzz_server, tests/fuzz/server-corpus/).
#
# Usage: scripts/fuzz.sh [--server] [seconds] [extra libFuzzer options...]   (default 60 seconds)
#
# After a clean run, inputs that reach new code are merged back into the corpus (review
# them before a commit: the test suite replays every file there). A crashing input is
# left as build-fuzz/crash-* (build-fuzz/server-crash-*) with libFuzzer's report.
set -euo pipefail
cd "$(dirname "$0")/.."

# target, corpus, longest input, longest input kept by the merge, timeout, artifact prefix
target=fuzz_sync corpus=tests/fuzz/corpus max_len=4096 keep_len=200 timeout=10 prefix=""
if [ "${1:-}" = "--server" ]; then
    shift
    target=fuzz_server corpus=tests/fuzz/server-corpus max_len=8192 keep_len=400 timeout=20 prefix=server-
fi
seconds="${1:-60}"
shift || true

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVIL_BUILD_FUZZ=ON -DTARVIL_BUILD_TESTS=OFF -DTARVIL_BUILD_BENCHMARKS=OFF >/dev/null
cmake --build build-fuzz --target "$target" -j2

work="$(mktemp -d "${TMPDIR:-/tmp}/tarvil-fuzz-run-XXXXXX")"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/tmp"
cp "$corpus"/* "$work/corpus/"

status=0
TMPDIR="$work/tmp" "build-fuzz/bin/$target" "$work/corpus" \
    -max_total_time="$seconds" -max_len="$max_len" -timeout="$timeout" -rss_limit_mb=2048 \
    -dict=tests/fuzz/sync.dict -artifact_prefix="$PWD/build-fuzz/$prefix" -print_final_stats=1 "$@" || status=$?

[ "$status" -eq 0 ] || exit "$status"
# Keep what reached new code, merged into the committed corpus; only short inputs are
# considered, so that the corpus stays small.
before=$(ls "$corpus" | wc -l)
TMPDIR="$work/tmp" "build-fuzz/bin/$target" -merge=1 -max_len="$keep_len" "$corpus" "$work/corpus" \
    >"$work/merge.log" 2>&1 || echo "merge failed:" "$(tail -3 "$work/merge.log")" >&2
echo "corpus: $before inputs before, $(ls "$corpus" | wc -l) after the merge" >&2
