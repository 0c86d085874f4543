#!/usr/bin/env bash
# Builds the test-only window with the Steps + Motion page (tests/gallery/StepsPageShot.cpp), whose simulated
# synthesizer holds a 16-step pattern with two motion lanes, and saves a screenshot of it on a virtual display.
# Usage: scripts/steps-page-screenshot.sh [output.png]   (default: steps-page.png; build tree build-test).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build-test --target piomega_steps_page_shot -j 4
exec scripts/screenshot.sh "${1:-steps-page.png}" build-test/tests/piomega_steps_page_shot
