#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang, ASan and UBSan, and runs
# each one for a bounded time from its seed corpus, side by side. Fails when
# any target finds a crash, a leak, a time-out or a broken check; the input
# that found it is kept in the artifacts folder.
#
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_TARGETS   targets to run (default: all five)
#   FUZZ_BUILD     build folder (default build-fuzz)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
build=${FUZZ_BUILD:-build-fuzz}
targets=(${FUZZ_TARGETS:-key_decoder_fuzz console_fuzz report_line_fuzz fleet_scan_fuzz terminfo_fuzz})

bash scripts/deps.sh clang libclang-rt-14-dev
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFLEETWATCH_FUZZ=ON -DFLEETWATCH_TESTS=OFF >/dev/null
cmake --build "$build" -j "$(nproc)" --target fuzz_targets >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$build/fuzz-artifacts
mkdir -p "$artifacts"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:symbolize=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

pids=()
for target in "${targets[@]}"; do
  mkdir -p "$work/$target"
  # New inputs go to the first folder, so the seeds in the tree stay as they are.
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$artifacts/$target-" \
    "$work/$target" "fuzz/corpus/$target" >"$work/$target.log" 2>&1 &
  pids+=($!)
done

failed=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/$target.log" | tail -1)
    echo "fuzz $target: ${runs:-?} inputs in ${seconds} s, no finding"
  else
    failed=1
    echo "fuzz $target: FINDING (input kept under $artifacts/)"
    tail -60 "$work/$target.log"
  fi
done
exit $failed
