#!/usr/bin/env bash
# Builds the two programs (tests off: only a compiler, CMake and the libcups
# headers are needed), writes a demo fleet into build/demo and runs
# fleetwatch there.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh --build
cmake -S . -B build -DFLEETWATCH_TESTS=OFF
cmake --build build -j "$(nproc)" --target fleetwatch fleetdata
rm -rf build/demo
./build/fleetdata demo build/demo
cd build/demo && exec ../fleetwatch
