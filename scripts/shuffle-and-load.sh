#!/usr/bin/env bash
# Runs the whole test binary as one process, shuffled with several seeds, then in shards beside a CPU hog (one busy
# process per core), all under one virtual display with a window manager. Shows that no test depends on the order of
# the tests, on the wall clock or on the machine's load; ctest, which gives every test a process of its own, hides that.
#
# Usage: scripts/shuffle-and-load.sh [build folder]          (default build-test, holding tests/piomega_tests)
# Environment: SEEDS="1 2 3"  seeds of the shuffled runs       (default 10 seeds)
#              LOADED_RUNS=10 loaded runs in shards            (default 10)
#              SHARDS=6       processes per loaded run         (default 6)
#              FILTER='*'     gtest filter for every run       (default all)
#              BINARY=path    a copy of the test binary, so that building goes on meanwhile
# Exit status 0 when every run passed. Logs go to <build folder>/shuffle-and-load/.
set -uo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-test}
binary=${BINARY:-"$PWD/$build/tests/piomega_tests"}
logs="$PWD/$build/shuffle-and-load"
seeds=${SEEDS:-"11 223 3517 4099 52711 6007 70001 8191 93503 104729"}
loadedRuns=${LOADED_RUNS:-10}
shards=${SHARDS:-6}
filter=${FILTER:-*}

if [ ! -x "$binary" ]; then
    echo "no test binary at $binary: build the target piomega_tests first" >&2
    exit 2
fi
mkdir -p "$logs"

# Runs inside the virtual display.
inner() {
    local failed=0 started seconds

    echo "== shuffled, one process per run (seeds: $seeds)"
    for seed in $seeds; do
        started=$(date +%s)
        if "$binary" --gtest_shuffle --gtest_random_seed="$seed" --gtest_filter="$filter" \
            >"$logs/shuffled-$seed.log" 2>&1; then
            result=passed
        else
            result=FAILED
            failed=$((failed + 1))
        fi
        seconds=$(($(date +%s) - started))
        echo "seed $seed: $result in ${seconds}s $(grep -c '^\[  FAILED  \].*ms)$' "$logs/shuffled-$seed.log") failing"
        grep '^\[  FAILED  \].*ms)$' "$logs/shuffled-$seed.log" | sed 's/^/    /'
    done

    # One busy process per core, stopped by their own ids when the loaded runs are over.
    local hogs=()
    for _ in $(seq "$(nproc)"); do
        sh -c 'while :; do :; done' &
        hogs+=($!)
    done
    trap 'kill "${hogs[@]}" 2>/dev/null' EXIT

    echo "== loaded: $shards shards in one process each beside $(nproc) busy processes, $loadedRuns runs"
    for run in $(seq "$loadedRuns"); do
        started=$(date +%s)
        local pids=() runFailed=0
        for shard in $(seq 0 $((shards - 1))); do
            GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$shard \
                "$binary" --gtest_shuffle --gtest_random_seed="$run" --gtest_filter="$filter" \
                >"$logs/loaded-$run-$shard.log" 2>&1 &
            pids+=($!)
        done
        for pid in "${pids[@]}"; do
            wait "$pid" || runFailed=1
        done
        seconds=$(($(date +%s) - started))
        local failing
        failing=$(cat "$logs"/loaded-"$run"-*.log | grep -c '^\[  FAILED  \].*ms)$')
        if [ "$runFailed" -ne 0 ]; then
            failed=$((failed + 1))
            echo "loaded run $run: FAILED in ${seconds}s, $failing failing"
            cat "$logs"/loaded-"$run"-*.log | grep '^\[  FAILED  \].*ms)$' | sed 's/^/    /'
        else
            echo "loaded run $run: passed in ${seconds}s"
        fi
    done

    kill "${hogs[@]}" 2>/dev/null
    wait "${hogs[@]}" 2>/dev/null
    trap - EXIT
    echo "== $failed failing runs"
    [ "$failed" -eq 0 ]
}

if [ "${PIOMEGA_INSIDE_DISPLAY:-}" = 1 ]; then
    inner
    exit $?
fi

export PIOMEGA_INSIDE_DISPLAY=1 BINARY="$binary" SEEDS="$seeds" LOADED_RUNS="$loadedRuns" SHARDS="$shards" FILTER="$filter"
exec xvfb-run -a -s "-screen 0 1280x800x24" sh -c \
    "openbox >/dev/null 2>&1 & . tests/host/wait-for-window-manager.sh; wait_for_window_manager 30; \"$PWD/scripts/shuffle-and-load.sh\" \"$build\""
