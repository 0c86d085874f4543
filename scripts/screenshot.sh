#!/usr/bin/env bash
# Starts the application on a virtual display with a window manager and saves a screenshot of the whole screen.
# Usage: scripts/screenshot.sh [output.png] [path of the application]   (defaults: screenshot.png, the Debug build of
# build-test). Needs xvfb, openbox and imagemagick (scripts/install-deps.sh installs them).
set -euo pipefail
cd "$(dirname "$0")/.."

out="$(realpath -m "${1:-screenshot.png}")"
app="${2:-build-test/src/app/PiOmegaApp_artefacts/Debug/Standalone/PiOmega+}"
settle_seconds="${SETTLE_SECONDS:-4}"

if [ ! -x "$app" ]; then
    echo "no application at $app: build the target PiOmegaApp_Standalone first" >&2
    exit 1
fi

# A private HOME, so the run leaves nothing in the user's folders.
home="$(mktemp -d /tmp/piomega-shot-home-XXXXXX)"
trap 'rm -rf "$home"' EXIT

export HOME="$home" APP="$(realpath "$app")" OUT="$out" SETTLE="$settle_seconds"
xvfb-run -a -s "-screen 0 1600x900x24" sh -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    "$APP" >"$HOME/app.out" 2>&1 &
    app_pid=$!
    sleep "$SETTLE"
    import -window root "$OUT"
    kill -TERM "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
'
echo "saved $out"
