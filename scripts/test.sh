#!/usr/bin/env bash
# Installs what is missing, builds everything (tests, plug-ins, plug-in host test, fuzz replays, benchmarks)
# and runs all tests under a virtual display with a window manager.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
jobs=$(nproc)

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPIOMEGA_PLUGIN_HOST_TEST=ON
cmake --build build-test -j "$jobs"

cd build-test
xvfb-run -a -s "-screen 0 1280x800x24" sh -c "openbox >/dev/null 2>&1 & sleep 1; ctest --output-on-failure -j $jobs"
