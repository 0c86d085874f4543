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

# The threaded tests once more under the thread sanitizer.
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPIOMEGA_TSAN=ON -DPIOMEGA_BENCHMARKS=OFF
cmake --build build-tsan -j "$jobs" --target piomega_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
    build-tsan/tests/piomega_tests --gtest_filter='*Thread*'

cd build-test
xvfb-run -a -s "-screen 0 1280x800x24" sh -c "openbox >/dev/null 2>&1 & . ../tests/host/wait-for-window-manager.sh; wait_for_window_manager 30; ctest --output-on-failure -j $jobs"
