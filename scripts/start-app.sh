#!/usr/bin/env bash
# Installs what is missing, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/install-deps.sh
export CCACHE_BASEDIR="$PWD"
cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DPIOMEGA_TESTS=OFF -DPIOMEGA_BENCHMARKS=OFF
cmake --build build-release --target PiOmegaApp_Standalone PiOmegaInst_All
exec "build-release/src/app/PiOmegaApp_artefacts/Release/Standalone/PiOmega+"
