#!/usr/bin/env bash
# The kill table: the real program, with a scripted trainee taking examination after
# examination, is killed with SIGKILL at a random moment, again and again. After each
# kill the data file must decipher to a database that passes PRAGMA integrity_check and
# holds every examination that ended at least 2 seconds before the kill.
#
#   scripts/kill-table.sh [RUNS] [BUILD_DIR]     (default: 200 runs, build/)
#
# Needs a display (runs itself under xvfb-run when there is none), a build with
# -DTARVIL_BUILD_TESTS=ON, and the sqlite3 command.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-200}
build=${2:-build}
if [[ -z "${DISPLAY:-}" ]]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$@"
fi
trainee="$build/bin/tarvil_kill_trainee"
tool="$build/bin/tarvil-data"
[[ -x "$trainee" && -x "$tool" ]] || { echo "build $trainee and $tool first" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tarvil-kill-table.XXXXXX")
trap 'rm -rf "$work"' EXIT
supplied="$work/supplied.dat"
TARVIL_ADMIN_PASSWORD=admin "$tool" build --data data \
    --documents "$work/supplied-documents" "$supplied" >/dev/null

sound=0 damaged=0 sessions=0 missing=0 kills=0
for ((run = 1; run <= runs; ++run)); do
    dir="$work/run"
    rm -rf "$dir"
    mkdir -p "$dir/program/db_files" "$dir/tmp" "$dir/home"
    cp -r data/files "$dir/program/files"
    cp "$supplied" "$dir/program/datax.dat"

    TMPDIR="$dir/tmp" HOME="$dir/home" "$trainee" "$dir/program" >"$dir/log" 2>"$dir/err" &
    pid=$!
    # A random moment: during start-up, between examinations, in the middle of a save.
    sleep "$(awk -v seed="$RANDOM$run" 'BEGIN { srand(seed); printf "%.3f", 0.3 + rand() * 8 }')"
    if ! kill -KILL "$pid" 2>/dev/null; then
        echo "run $run: the trainee ended by itself:" >&2
        cat "$dir/err" >&2
        exit 1
    fi
    killed_at=$(date +%s.%N)
    wait "$pid" 2>/dev/null || true
    kills=$((kills + 1))

    if ! "$tool" decrypt "$dir/program/datax.dat" "$dir/check.sqlite" 2>"$dir/decrypt.err" ||
        [[ "$(sqlite3 "$dir/check.sqlite" 'PRAGMA integrity_check;')" != ok ]]; then
        damaged=$((damaged + 1))
        echo "run $run: the data file is damaged" >&2
        continue
    fi
    sound=$((sound + 1))
    while read -r word key at; do
        [[ "$word" == ended ]] || continue
        if awk -v at="$at" -v k="$killed_at" 'BEGIN { exit !(at <= k - 2) }'; then
            sessions=$((sessions + 1))
            found=$(sqlite3 "$dir/check.sqlite" \
                "SELECT count(*) FROM session WHERE key = '$key' AND date_end > 2400000;")
            if [[ "$found" != 1 ]]; then
                missing=$((missing + 1))
                echo "run $run: session $key, ended before the kill, is missing" >&2
            fi
        fi
    done <"$dir/log"
    printf '\rrun %d/%d: sound %d, damaged %d, sessions checked %d, missing %d' \
        "$run" "$runs" "$sound" "$damaged" "$sessions" "$missing"
done
echo
echo "kills: $kills; sound data files: $sound; damaged: $damaged;" \
    "sessions ended >= 2 s before a kill: $sessions; missing: $missing"
[[ $damaged -eq 0 && $missing -eq 0 ]]
