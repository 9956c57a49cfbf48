#!/usr/bin/env bash
# Benchmarks fleetdata edit (bench/editor_bench.cpp) in a pseudo-terminal on
# fleets of 1,000 and 100,000 vehicles: start to the first full screen, a
# key to its frame, bytes per scroll step against ncurses, peak memory.
#
#   BENCH_RUNS   start-up runs per fleet (default 7)
#   BENCH_BUILD  build folder (default build-bench)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BENCH_BUILD:-build-bench}
bash scripts/deps.sh python3 libncurses-dev
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLEETWATCH_BENCH=ON >/dev/null
cmake --build "$build" -j "${BENCH_JOBS:-3}" --target fleetdata editor_bench >"$build/bench-editor-build.log" 2>&1 ||
  { cat "$build/bench-editor-build.log" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folders=()
for size in 1000 100000; do
  # Every tenth vehicle overdue, every tenth due soon: the colours vary.
  seq 1 "$size" | awk '{ d = ($1 % 10 == 0) ? "01.01.2020" : "31.12.2099";
    printf "fz%06d,%s,31.12.2099,31.12.2099,31.12.2099,\n", $1, d }' |
    "$build/fleetdata" make "$work/fleet$size" >/dev/null
  folders+=("$work/fleet$size")
done
"$build/bench/editor_bench" "$(realpath "$build/fleetdata")" "$(realpath bench/curses_replay.py)" \
  "${BENCH_RUNS:-7}" "${folders[@]}"
