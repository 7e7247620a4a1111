#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test; the windows are
# tested on a virtual display (Xvfb).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --test
scripts/build.sh -DTARVIL_BUILD_TESTS=ON
cd build
xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure -j"$(nproc)"
