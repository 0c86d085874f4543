#!/usr/bin/env bash
# Starts the application on the display of the test run, checks that it stays up and shows its window, then closes
# its window and checks that it ends cleanly. Exit 77 (skipped) without a display.
set -u

app="$1"
stay_seconds="${STAY_SECONDS:-3}"
quit_timeout_seconds=30
# A loaded machine (tests running in parallel) can take a while to map the first window.
window_timeout_seconds=30

if [ -z "${DISPLAY:-}" ]; then
    echo "no DISPLAY: skipped"
    exit 77
fi

. "$(dirname "$0")/wait-for-window-manager.sh"
if ! wait_for_window_manager 30; then
    echo "no window manager runs on $DISPLAY within 30 s"
    exit 1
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

# The application's shown window; with wmctrl, only once the window manager manages it (lists it): a window manager
# started alongside the test may still be taking over windows mapped before it ran, and a close request sent to a
# window it does not manage yet goes unheard.
shown_window() {
    local w
    w="$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n 1)"
    [ -n "$w" ] || return 1
    if command -v wmctrl >/dev/null 2>&1; then
        wmctrl -l 2>/dev/null | awk '{ print $1 }' | grep -qix "$(printf '0x%08x' "$w")" || return 1
    fi
    echo "$w"
}

window=""
if command -v xdotool >/dev/null 2>&1; then
    for _ in $(seq 1 $((window_timeout_seconds * 10))); do
        window="$(shown_window)" && break
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if [ -z "$window" ]; then
        echo "the application shows no window within ${window_timeout_seconds} s"
        kill -KILL "$pid" 2>/dev/null
        exit 1
    fi
fi

# Quit as a user does: ask the window manager to close the window (_NET_CLOSE_WINDOW), which sends it
# WM_DELETE_WINDOW; that ends the application through its own shutdown. The request names the window, so it does not
# depend on keyboard focus: an Alt+F4 typed right after activating the window was lost now and then on a loaded
# machine, and the application, idle in its event loop, never heard of it. Without wmctrl: Alt+F4 through the X
# server's keyboard to the window manager's binding; SIGTERM only if there is no way to ask.
if [ -n "$window" ] && command -v wmctrl >/dev/null 2>&1; then
    wmctrl -i -c "$window"
elif [ -n "$window" ]; then
    timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1
    xdotool key --clearmodifiers alt+F4 >/dev/null 2>&1
else
    kill -TERM "$pid"
fi
for _ in $(seq 1 $((quit_timeout_seconds * 10))); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the application did not quit within ${quit_timeout_seconds} s of being closed"
    kill -KILL "$pid"
    exit 1
fi

wait "$pid"
status=$?
if [ "$status" -ne 0 ]; then
    echo "the application ended with status $status:"
    cat "$home/app.out"
    exit 1
fi
echo "started, stayed up ${stay_seconds} s, quit cleanly"
