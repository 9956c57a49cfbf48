#!/usr/bin/env bash
# Builds fleetwatch, writes a demo fleet into build/demo and runs it there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build
cmake --build build -j "$(nproc)"
rm -rf build/demo
./build/fleetdata demo build/demo
cd build/demo && exec ../fleetwatch
