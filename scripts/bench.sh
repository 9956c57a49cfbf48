#!/usr/bin/env bash
# Benchmarks fleetwatch against the floor (bench/floor.cpp: read the list,
# then open, read 207 bytes of and close each deadline file once), side by
# side in one run, warm cache, median of several runs; the terminal output
# against a minimal writer's; peak memory of the largest scan; start to the
# first frame.
#
#   BENCH_SIZES  fleet sizes (default "1000 10000 100000")
#   BENCH_RUNS   timed runs per command (default 15)
#   BENCH_BUILD  build folder (default build-bench)
#   BENCH_DIR    where the fleets are written (default: a fresh temp folder)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=(${BENCH_SIZES:-1000 10000 100000})
runs=${BENCH_RUNS:-15}
build=${BENCH_BUILD:-build-bench}

bash scripts/deps.sh hyperfine time python3 libncurses-dev
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLEETWATCH_BENCH=ON >/dev/null
if ! cmake --build "$build" -j "$(nproc)" --target fleetwatch fleetdata floor term_bytes terminfo_ours terminfo_tinfo >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi
fleetwatch=$(realpath "$build/fleetwatch")
fleetdata=$(realpath "$build/fleetdata")
floor=$(realpath "$build/bench/floor")
term_bytes=$(realpath "$build/bench/term_bytes")

if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# Vehicles fz000001...: nothing overdue, so no key is ever awaited.
quiet_csv() { seq 1 "$1" | awk '{ printf "fz%06d,31.12.2099,31.12.2099,31.12.2099,31.12.2099,\n", $1 }'; }

make_fleet() {  # size folder [upper]
  rm -rf "$2"
  quiet_csv "$1" | "$fleetdata" make "$2" >/dev/null
  if [ "${3:-}" = upper ]; then
    # As copied from DOS: every file name in upper case, the list's names as they were.
    (cd "$2" && perl -e 'for (glob "*") { rename $_, uc $_ or die "$_: $!" }')
  fi
}

median() {  # hyperfine CSV, row 1 or 2 -> median in ms
  awk -F, -v row="$2" 'NR == row + 1 { printf "%.3f", $4 * 1000 }' "$1"
}

time_pair() {  # folder floor-args... ; sets fw and fl (medians in ms)
  local folder=$1
  shift
  rm -f "$work/times.csv"
  if ! (cd "$folder" && hyperfine -N --style none --warmup 3 --runs "$runs" --export-csv "$work/times.csv" \
    "$fleetwatch" "$floor $*" >"$work/hyperfine.log" 2>&1); then
    cat "$work/hyperfine.log" >&2
    exit 1
  fi
  fw=$(median "$work/times.csv" 1)
  fl=$(median "$work/times.csv" 2)
}

echo "== Scan time, warm cache, median of $runs runs (fleetwatch < /dev/null > /dev/null)"
printf '%-9s %-6s %12s %12s %8s %16s\n' vehicles names fleetwatch floor ratio "fleetwatch/veh"
declare -A ms
for n in "${sizes[@]}"; do
  for variant in mixed upper; do
    folder=$work/fleet-$n-$variant
    make_fleet "$n" "$folder" "$([ $variant = upper ] && echo upper)"
    args=$([ $variant = upper ] && echo "--upper" || true)
    # A run must end normally: 0, and nothing is awaited.
    (cd "$folder" && "$fleetwatch" </dev/null >/dev/null) || { echo "fleetwatch failed in $folder" >&2; exit 1; }
    time_pair "$folder" $args
    ms[$n-$variant]=$fw
    ratio=$(awk -v a="$fw" -v b="$fl" 'BEGIN { printf "%.2f", a / b }')
    per=$(awk -v a="$fw" -v n="$n" 'BEGIN { printf "%.2f us", a * 1000 / n }')
    printf '%-9s %-6s %9s ms %9s ms %8s %16s\n' "$n" "$variant" "$fw" "$fl" "$ratio" "$per"
  done
done
largest=${sizes[-1]}
smallest=${sizes[0]}
if [ "$largest" != "$smallest" ]; then
  for variant in mixed upper; do
    awk -v a="${ms[$largest-$variant]}" -v b="${ms[$smallest-$variant]}" -v n="$largest" -v m="$smallest" -v v="$variant" \
      'BEGIN { printf "time per added vehicle (%s names), %d to %d: %.2f us\n", v, m, n, (a - b) * 1000 / (n - m) }'
  done
fi

echo
echo "== Peak resident memory, $largest vehicles (/usr/bin/time -v)"
for program in "$fleetwatch" "$floor"; do
  kb=$(cd "$work/fleet-$largest-mixed" && /usr/bin/time -v "$program" </dev/null 2>&1 >/dev/null |
    sed -n 's/.*Maximum resident set size (kbytes): //p')
  printf '%-12s %6s KiB (%s MiB)\n' "$(basename "$program")" "$kb" "$(awk -v k="$kb" 'BEGIN { printf "%.2f", k / 1024 }')"
done

echo
echo "== Terminal output: three notices, each answered with a key (80x25 pseudo-terminal, UTF-8)"
notices=$work/notices
rm -rf "$notices"
printf '%s\n' 'WAGEN-1,01.01.2020,31.12.2099,31.12.2099,31.12.2099,' \
  'WAGEN-2,31.12.2099,15.02.2021,31.12.2099,31.12.2099,' \
  'WAGEN-3,31.12.2099,31.12.2099,01.03.2022,31.12.2099,' | "$fleetdata" make "$notices" >/dev/null
first=$work/first-frame
rm -rf "$first"
{ echo 'WAGEN-1,01.01.2020,31.12.2099,31.12.2099,31.12.2099,'; quiet_csv "$((largest - 1))"; } |
  "$fleetdata" make "$first" >/dev/null
demo=$work/demo
rm -rf "$demo"
"$fleetdata" demo "$demo" >/dev/null
# Forty vehicles overdue, printed after a "d" at the first: the print-mode stream.
printing=$work/printing
rm -rf "$printing"
seq 1 40 | awk '{ printf "DRUCK-%d,01.01.2020,31.12.2099,31.12.2099,31.12.2099,\n", $1 }' |
  "$fleetdata" make "$printing" >/dev/null
# The demo's frames are replayed through ncurses (Python's curses) in the same run.
"$term_bytes" "$fleetwatch" "$notices" "$first" "$demo" "$(realpath bench/curses_replay.py)" "$printing"

echo
echo "== Reading the terminfo entry: our reader against libtinfo's setupterm/tigetnum (TERM=xterm-256color)"
for program in "$build/bench/terminfo_ours" "$build/bench/terminfo_tinfo"; do
  kb=$(TERM=xterm-256color /usr/bin/time -f %M "$program" 2>&1 >/dev/null)
  printf '%-16s peak resident %6s KiB\n' "$(basename "$program")" "$kb"
done
TERM=xterm-256color hyperfine -N --style basic --warmup 20 --runs 300 \
  "$build/bench/terminfo_ours" "$build/bench/terminfo_tinfo" 2>&1 | grep -E 'Time|terminfo_'

