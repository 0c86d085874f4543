# Sourced by the window tests: waits until a window manager runs on $DISPLAY (it names itself on the root window).
# A window manager started alongside the test run can take a few seconds on a loaded machine, and a JUCE window
# mapped before it runs meets X errors (BadAtom) and is never managed. Returns 1 when none appears in time.
wait_for_window_manager() {
    local tries=$(( ${1:-30} * 10 ))
    for _ in $(seq 1 "$tries"); do
        if command -v wmctrl >/dev/null 2>&1; then
            wmctrl -m >/dev/null 2>&1 && return 0
        elif command -v xprop >/dev/null 2>&1; then
            xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && return 0
        else
            return 0
        fi
        sleep 0.1
    done
    return 1
}
