#!/usr/bin/env bash
# Benchmarks fleetdata's reading commands (show, due, check, ics, export):
# time against the floor (bench/floor.cpp: read the list, then open, read 207
# bytes of and close each deadline file) in paired runs, warm cache, and peak
# resident memory; for fleets of BENCH_SIZES vehicles and for a fleet whose
# deadline file has a 2 GB sparse tail.
#
#   BENCH_SIZES  fleet sizes (default "100000 1000000")
#   BENCH_RUNS   paired runs per command (default 5)
#   BENCH_JOBS   parallel build jobs (default 4)
#   BENCH_BUILD  build folder (default build-bench)
#   BENCH_DIR    where the fleets are written (default: a fresh temp folder)
#   BENCH_CPU    the processor both programs of a pair run on (default: the last)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=(${BENCH_SIZES:-100000 1000000})
runs=${BENCH_RUNS:-5}
build=${BENCH_BUILD:-build-bench}

bash scripts/deps.sh time
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLEETWATCH_BENCH=ON >/dev/null
if ! cmake --build "$build" -j "${BENCH_JOBS:-4}" --target fleetdata floor >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi
fleetdata=$(realpath "$build/fleetdata")
floor=$(realpath "$build/bench/floor")

if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi
cpu=${BENCH_CPU:-$(( $(nproc) - 1 ))}

# Vehicles f0000001...: items 1 to 4 on 31.12.2099, nothing in due's window.
make_fleet() {  # size folder
  [ -f "$2/Fahrzeug.Dat" ] && [ "$(( $(stat -c %s "$2/Fahrzeug.Dat") / 9 ))" -eq "$1" ] && return
  rm -rf "$2"
  seq 1 "$1" | awk '{ printf "f%07d,31.12.2099,31.12.2099,31.12.2099,31.12.2099,\n", $1 }' |
    "$fleetdata" make "$2" >/dev/null
}

# "median-ratio median-command-ms median-floor-ms" of paired runs in folder.
paired() {  # folder command args...
  local folder=$1
  shift
  (taskset -cp "$cpu" "$BASHPID" >/dev/null
   cd "$folder"
   "$fleetdata" "$@" >/dev/null 2>&1 || true; "$floor" >/dev/null
   for _ in $(seq 1 "$runs"); do
     a=$(date +%s%N); "$fleetdata" "$@" >/dev/null 2>&1 || true; b=$(date +%s%N)
     "$floor" >/dev/null; c=$(date +%s%N)
     echo "$(( b - a )) $(( c - b ))"
   done) >"$work/pairs.txt"
  local mid=$(( (runs + 1) / 2 ))
  printf '%s %s %s\n' \
    "$(awk '{ printf "%.2f\n", $1 / $2 }' "$work/pairs.txt" | sort -n | sed -n "${mid}p")" \
    "$(awk '{ printf "%.0f\n", $1 / 1e6 }' "$work/pairs.txt" | sort -n | sed -n "${mid}p")" \
    "$(awk '{ printf "%.0f\n", $2 / 1e6 }' "$work/pairs.txt" | sort -n | sed -n "${mid}p")"
}

peak_kib() {  # folder command args...
  local folder=$1
  shift
  (cd "$folder" && { /usr/bin/time -f %M "$fleetdata" "$@" 2>&1 >/dev/null || true; } | tail -1)
}

commands=("show" "due" "due --within 36500" "check" "ics" "export")
for n in "${sizes[@]}"; do
  folder=$work/fleet-$n
  make_fleet "$n" "$folder"
  goal=$(( 16 * 1024 + n * 100 / 1024 ))
  echo "== $n vehicles, warm cache, $runs paired runs against the floor; memory goal $goal KiB (16 MiB + 100 bytes a vehicle)"
  printf '%-20s %10s %10s %8s %12s\n' command fleetdata floor ratio "peak RSS"
  for command in "${commands[@]}"; do
    read -r ratio ms floor_ms < <(paired "$folder" $command)
    printf '%-20s %7s ms %7s ms %8s %8s KiB\n' "$command" "$ms" "$floor_ms" "$ratio" "$(peak_kib "$folder" $command)"
  done
  echo
done

echo "== A deadline file with a 2 GB sparse tail (3 vehicles)"
sparse=$work/sparse
rm -rf "$sparse"
printf '%s\n' 'A1,31.12.2099,31.12.2099,31.12.2099,31.12.2099,' 'K-LM7,31.12.2099,31.12.2099,31.12.2099,31.12.2099,' \
  'Z9,31.12.2099,31.12.2099,31.12.2099,31.12.2099,' | "$fleetdata" make "$sparse" >/dev/null
truncate -s 2G "$sparse/K-LM7.Trm"
printf '%-20s %10s %12s\n' command time "peak RSS"
for command in "${commands[@]}"; do
  out=$(cd "$sparse" && { /usr/bin/time -f "%e %M" "$fleetdata" $command 2>&1 >/dev/null || true; } | tail -1)
  printf '%-20s %8s s %8s KiB\n' "$command" "${out% *}" "${out#* }"
done
