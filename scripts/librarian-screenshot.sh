#!/usr/bin/env bash
# Builds the test-only librarian window (tests/gallery/LibrarianShot.cpp), which writes a library folder and loads it
# into the Librarian page, and saves a screenshot of it on a virtual display.
# Usage: scripts/librarian-screenshot.sh [output.png]   (default: librarian.png; build tree build-test).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --build build-test --target piomega_librarian_shot -j 4
exec scripts/screenshot.sh "${1:-librarian.png}" build-test/tests/piomega_librarian_shot
