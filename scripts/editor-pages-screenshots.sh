#!/usr/bin/env bash
# Builds the test-only window of tests/gallery/EditorPagesShot.cpp and runs it on a virtual display with a window
# manager: it saves the panel's four LFO-section pages, the panel's status line with warnings of two and more lines,
# the setup page with its maintenance tools and GLOBAL section on and off, and the Steps + Motion page, each at the default (1408 x 676) and the smallest (1240 x 500) window.
# Usage: scripts/editor-pages-screenshots.sh [folder]   (default: editor-pages; build tree build-test).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build-test --target piomega_editor_pages_shot -j 4
dir="$(realpath -m "${1:-editor-pages}")"
mkdir -p "$dir"
home="$(mktemp -d /tmp/piomega-shot-home-XXXXXX)"
trap 'rm -rf "$home"' EXIT
export HOME="$home" SHOT_DIR="$dir" APP="$(realpath build-test/tests/piomega_editor_pages_shot)"
xvfb-run -a -s "-screen 0 1600x900x24" sh -c '
    openbox >/dev/null 2>&1 &
    sleep 1
    timeout 120 "$APP" >"$HOME/app.out" 2>&1
'
ls "$dir"
