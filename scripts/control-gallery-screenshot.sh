#!/usr/bin/env bash
# Builds the test-only control gallery (tests/gallery) and saves a screenshot of it on a virtual display.
# Usage: scripts/control-gallery-screenshot.sh [output.png]   (default: control-gallery.png; build tree build-test).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build-test --target piomega_control_gallery -j 4
exec scripts/screenshot.sh "${1:-control-gallery.png}" build-test/tests/piomega_control_gallery
