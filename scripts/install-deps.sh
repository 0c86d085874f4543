#!/usr/bin/env bash
# Installs the Debian 12 packages the build, the tests and the application need (run as root).
set -euo pipefail

packages=(
    juce-modules-source cmake ninja-build g++ clang pkg-config ccache lld libasound2-dev
    libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libcurl4-gnutls-dev
    fonts-dejavu-core xvfb xauth openbox imagemagick xdotool wmctrl
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update
    apt-get install -y --no-install-recommends "${missing[@]}"
fi
