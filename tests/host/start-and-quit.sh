#!/usr/bin/env bash
# Starts the application on the display of the test run, checks that it stays up and shows its window, then asks it
# to quit with SIGTERM and checks that it ends cleanly. Exit 77 (skipped) without a display.
set -u

app="$1"
stay_seconds="${STAY_SECONDS:-3}"
quit_timeout_seconds=10

if [ -z "${DISPLAY:-}" ]; then
    echo "no DISPLAY: skipped"
    exit 77
fi

# A private HOME: the application writes its settings and log there, not into the user's.
home="$(mktemp -d /tmp/piomega-app-home-XXXXXX)"
trap 'rm -rf "$home"' EXIT

HOME="$home" "$app" >"$home/app.out" 2>&1 &
pid=$!

sleep "$stay_seconds"
if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    echo "the application ended by itself (exit $?) within ${stay_seconds} s:"
    cat "$home/app.out"
    exit 1
fi

if command -v xdotool >/dev/null 2>&1; then
    if ! xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; then
        echo "the application shows no window"
        kill -KILL "$pid"
        exit 1
    fi
fi

kill -TERM "$pid"
for _ in $(seq 1 $((quit_timeout_seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the application did not quit within ${quit_timeout_seconds} s of SIGTERM"
    kill -KILL "$pid"
    exit 1
fi

wait "$pid"
status=$?
# 0: it quit through its own shutdown; 143 (128 + SIGTERM): ended by the signal's default action.
if [ "$status" -ne 0 ] && [ "$status" -ne 143 ]; then
    echo "the application ended with status $status after SIGTERM:"
    cat "$home/app.out"
    exit 1
fi
echo "started, stayed up ${stay_seconds} s, quit with status $status"
