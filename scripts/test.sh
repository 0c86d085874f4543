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

# The corpus replays of the fuzz targets that read text, ZIP archives, versions, folder names and saved states once
# more in the fuzz build (clang, address and undefined-behaviour sanitizers), where a write past a buffer halts the
# replay.
text_targets=(FolderNameFuzz KorgLibraryFuzz UnitFileFuzz SlotCacheFuzz VersionDocumentFuzz LfoSidecarFuzz
              StateBlobFuzz SyxImportFuzz ProgramRecordFuzz HostFuzz)
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DPIOMEGA_FUZZ=ON -DPIOMEGA_BENCHMARKS=OFF \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
cmake --build build-asan -j "$jobs" --target "${text_targets[@]}"
(cd build-asan && ctest --output-on-failure -j "$jobs" -R "^fuzz-replay-($(IFS='|'; echo "${text_targets[*]}"))\$")

cd build-test
xvfb-run -a -s "-screen 0 1280x800x24" sh -c "openbox >/dev/null 2>&1 & . ../tests/host/wait-for-window-manager.sh; wait_for_window_manager 30; ctest --output-on-failure -j $jobs"
