#!/usr/bin/env bash
# Measures what the standalone costs while idle (no synthesizer, no audio device, nothing touched) beside reference
# programs running at the same time: a bare loop that sleeps 2 ms at a time, the least JUCE program holding one 2 ms
# timer, and the same program showing one empty window. Builds what it needs in Release and runs under a virtual
# display with a window manager.
#
# Usage: scripts/idle-cost.sh [runs (5)] [seconds measured per run (15)]
# Prints each run's CPU use (% of one core) and the medians with their ratios.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
seconds=${2:-15}
settle=5 # start-up is not idle: measuring begins this many seconds after the programs start

if [ -z "${IDLE_COST_UNDER_XVFB:-}" ]; then
    ./scripts/install-deps.sh
    export CCACHE_BASEDIR="$PWD"
    buildLog=$(mktemp)
    echo "building in build-release (log: $buildLog)"
    if ! { cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIOMEGA_TESTS=OFF \
               -DPIOMEGA_BENCHMARKS=OFF -DPIOMEGA_IDLE_REFERENCES=ON &&
           cmake --build build-release -j 4 --target PiOmegaApp_Standalone idle_sleep_loop idle_juce_timer; } \
         >"$buildLog" 2>&1; then
        tail -n 40 "$buildLog"
        exit 1
    fi
    export IDLE_COST_UNDER_XVFB=1
    exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$runs" "$seconds"
fi

app="build-release/src/app/PiOmegaApp_artefacts/Release/Standalone/PiOmega+"
juceTimer="build-release/bench/idle/idle_juce_timer_artefacts/Release/idle_juce_timer"
loop="build-release/bench/idle/idle_sleep_loop"

# Nanoseconds every thread of a process has run (the scheduler's own account, not sampled). Printed as a whole
# number with %.0f: awk's %d stops at 2^31 - 1 ns, about 2.1 s of CPU, which the standalone passes soon after start.
cpuNs() {
    cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%.0f\n", s }'
}

# The same from the kernel's other account, /proc/<pid>/stat: user + system time in clock ticks (fields 14 and 15,
# counted after the command name, which may hold spaces), as nanoseconds.
statNs() {
    local fields
    fields=$(sed 's/.*) //' /proc/"$1"/stat 2>/dev/null) || return 0
    echo "$fields" | awk -v hz="$ticksPerSecond" '{ printf "%.0f\n", ($12 + $13) * 1e9 / hz }'
}

# Warns when the two accounts of a process's CPU time over the measured span disagree by more than 10 % and two
# clock ticks (the stat figures are counted in whole ticks).
checkAgainstStat() { # name sched-before sched-after stat-before stat-after
    awk -v n="$1" -v a="$2" -v b="$3" -v c="$4" -v d="$5" -v tick="$((1000000000 / ticksPerSecond))" 'BEGIN {
        s = b - a; t = d - c; diff = s > t ? s - t : t - s
        if (diff > 0.1 * (s > t ? s : t) + 2 * tick)
            printf "warning: %s: schedstat says %.3f s, /proc/<pid>/stat says %.3f s\n", n, s / 1e9, t / 1e9 > "/dev/stderr"
    }'
}
ticksPerSecond=$(getconf CLK_TCK)

percentOfCore() { # ns-before ns-after wall-ns
    awk -v a="$1" -v b="$2" -v w="$3" 'BEGIN { printf "%.3f\n", (b - a) * 100 / w }'
}

median() {
    sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f\n", a / b }'
}

scratch=$(mktemp -d)
openbox >/dev/null 2>&1 &
wm=$!
pids=()
cleanup() {
    for pid in "${pids[@]}" "$wm"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT
sleep 1

printf "%-6s %12s %12s %12s %12s\n" run standalone juce-timer +window sleep-loop
for run in $(seq 1 "$runs"); do
    # A fresh home per run: the standalone's settings and MIDI log start empty and land in the scratch folder.
    home="$scratch/home-$run"
    mkdir -p "$home"
    HOME="$home" "$app" >"$scratch/app-$run.log" 2>&1 &
    appPid=$!
    "$juceTimer" >/dev/null 2>&1 &
    timerPid=$!
    "$juceTimer" --window >/dev/null 2>&1 &
    windowPid=$!
    "$loop" &
    loopPid=$!
    pids=("$appPid" "$timerPid" "$windowPid" "$loopPid")

    sleep "$settle"
    t0=$(date +%s%N)
    a0=$(cpuNs "$appPid"); j0=$(cpuNs "$timerPid"); w0=$(cpuNs "$windowPid"); l0=$(cpuNs "$loopPid")
    sa0=$(statNs "$appPid"); sj0=$(statNs "$timerPid"); sw0=$(statNs "$windowPid"); sl0=$(statNs "$loopPid")
    sleep "$seconds"
    a1=$(cpuNs "$appPid"); j1=$(cpuNs "$timerPid"); w1=$(cpuNs "$windowPid"); l1=$(cpuNs "$loopPid")
    sa1=$(statNs "$appPid"); sj1=$(statNs "$timerPid"); sw1=$(statNs "$windowPid"); sl1=$(statNs "$loopPid")
    t1=$(date +%s%N)
    wall=$((t1 - t0))
    checkAgainstStat standalone "$a0" "$a1" "$sa0" "$sa1"
    checkAgainstStat juce-timer "$j0" "$j1" "$sj0" "$sj1"
    checkAgainstStat +window "$w0" "$w1" "$sw0" "$sw1"
    checkAgainstStat sleep-loop "$l0" "$l1" "$sl0" "$sl1"

    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    pids=()

    a=$(percentOfCore "$a0" "$a1" "$wall"); echo "$a" >>"$scratch/app"
    j=$(percentOfCore "$j0" "$j1" "$wall"); echo "$j" >>"$scratch/timer"
    w=$(percentOfCore "$w0" "$w1" "$wall"); echo "$w" >>"$scratch/window"
    l=$(percentOfCore "$l0" "$l1" "$wall"); echo "$l" >>"$scratch/loop"
    printf "%-6s %11s%% %11s%% %11s%% %11s%%\n" "$run" "$a" "$j" "$w" "$l"
done

a=$(median <"$scratch/app")
j=$(median <"$scratch/timer")
w=$(median <"$scratch/window")
l=$(median <"$scratch/loop")
printf "%-6s %11s%% %11s%% %11s%% %11s%%\n" median "$a" "$j" "$w" "$l"
echo "standalone / sleep loop:       $(ratio "$a" "$l")  (goal: at most 2)"
echo "JUCE 2 ms timer / sleep loop:  $(ratio "$j" "$l")"
echo "standalone / JUCE 2 ms timer:  $(ratio "$a" "$j")  (goal when JUCE's timer alone exceeds 2x the loop: at most 1.2)"
echo "standalone / same with window: $(ratio "$a" "$w")"
if grep -q "ALSA lib" "$scratch"/app-*.log; then
    echo "note: the standalone wrote ALSA errors to its error output"
fi
