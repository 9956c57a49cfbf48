#!/usr/bin/env bash
# Benchmarks fleetdata's reading commands (show, due, check, ics, export):
# time against the floor (bench/floor.cpp: read the list, then open, read 207
# bytes of and close each deadline file) in paired runs, warm cache, and peak
# resident memory; for fleets of BENCH_SIZES vehicles and for a fleet whose
# deadline file has a 2 GB sparse tail. Then `set` of one item of the last
# vehicle against bench/edit_floor.cpp (read the list, read the record, write
# a new file beside it, flush, rename, flush the folder), each in its own copy
# of the fleet, both after a run of their own (the case of one edit after
# another) and after the folder was changed by another program.
#
#   BENCH_SIZES  fleet sizes (default "100000 1000000")
#   BENCH_RUNS   paired runs per command (default 5)
#   BENCH_JOBS   parallel build jobs (default 4)
#   BENCH_BUILD  build folder (default build-bench)
#   BENCH_DIR    where the fleets are written (default: a fresh temp folder)
#   BENCH_CPU    the processor both programs of a pair run on (default: the last)
#   BENCH_SET_ONLY  when set, only the fleets are made and set is measured
#   BENCH_COMMANDS  the reading commands measured, one a line (default: all six)
#   BENCH_AGAINST   a second fleetdata (the build before a change): each pair
#                   then also runs it after the floor, and the table shows its
#                   paired ratio against the same floor run
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=(${BENCH_SIZES:-100000 1000000})
runs=${BENCH_RUNS:-5}
build=${BENCH_BUILD:-build-bench}

bash scripts/deps.sh time
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLEETWATCH_BENCH=ON >/dev/null
if ! cmake --build "$build" -j "${BENCH_JOBS:-4}" --target fleetdata floor edit_floor >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi
fleetdata=$(realpath "$build/fleetdata")
floor=$(realpath "$build/bench/floor")
edit_floor=$(realpath "$build/bench/edit_floor")
against=$([ -n "${BENCH_AGAINST:-}" ] && realpath "$BENCH_AGAINST" || true)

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

# "median-ratio median-a-ms median-b-ms" of $work/pairs.txt (lines "a-ns
# b-ns"; or of the file given), the milliseconds printed in the format given.
medians() {  # ms-format [file]
  local mid=$(( (runs + 1) / 2 )) file=${2:-$work/pairs.txt}
  printf '%s %s %s\n' \
    "$(awk '{ printf "%.2f\n", $1 / $2 }' "$file" | sort -n | sed -n "${mid}p")" \
    "$(awk -v f="$1\n" '{ printf f, $1 / 1e6 }' "$file" | sort -n | sed -n "${mid}p")" \
    "$(awk -v f="$1\n" '{ printf f, $2 / 1e6 }' "$file" | sort -n | sed -n "${mid}p")"
}

# "median-ratio median-command-ms median-floor-ms" of paired runs in folder;
# with BENCH_AGAINST the same three for it follow, in $work/against.txt.
paired() {  # folder command args...
  local folder=$1
  shift
  : >"$work/against.txt"
  (taskset -cp "$cpu" "$BASHPID" >/dev/null
   cd "$folder"
   "$fleetdata" "$@" >/dev/null 2>&1 || true; "$floor" >/dev/null
   [ -n "$against" ] && { "$against" "$@" >/dev/null 2>&1 || true; }
   for _ in $(seq 1 "$runs"); do
     a=$(date +%s%N); "$fleetdata" "$@" >/dev/null 2>&1 || true; b=$(date +%s%N)
     "$floor" >/dev/null; c=$(date +%s%N)
     echo "$(( b - a )) $(( c - b ))"
     if [ -n "$against" ]; then
       "$against" "$@" >/dev/null 2>&1 || true; d=$(date +%s%N)
       echo "$(( d - c )) $(( c - b ))" >>"$work/against.txt"
     fi
   done) >"$work/pairs.txt"
  medians "%.0f"
}

peak_kib() {  # folder command args...
  local folder=$1
  shift
  (cd "$folder" && { /usr/bin/time -f %M "$fleetdata" "$@" 2>&1 >/dev/null || true; } | tail -1)
}

commands=("show" "due" "due --within 36500" "check" "ics" "export")
[ -n "${BENCH_COMMANDS:-}" ] && mapfile -t commands <<<"$BENCH_COMMANDS"
for n in "${sizes[@]}"; do
  folder=$work/fleet-$n
  make_fleet "$n" "$folder"
  [ -n "${BENCH_SET_ONLY:-}" ] && continue
  goal=$(( 16 * 1024 + n * 100 / 1024 ))
  echo "== $n vehicles, warm cache, $runs paired runs against the floor; memory goal $goal KiB (16 MiB + 100 bytes a vehicle)"
  printf '%-20s %10s %10s %8s %12s' command fleetdata floor ratio "peak RSS"
  [ -n "$against" ] && printf ' %10s %8s' against ratio
  echo
  for command in "${commands[@]}"; do
    read -r ratio ms floor_ms < <(paired "$folder" $command)
    printf '%-20s %7s ms %7s ms %8s %8s KiB' "$command" "$ms" "$floor_ms" "$ratio" "$(peak_kib "$folder" $command)"
    if [ -n "$against" ]; then
      read -r against_ratio against_ms _ < <(medians "%.0f" "$work/against.txt")
      printf ' %7s ms %8s' "$against_ms" "$against_ratio"
    fi
    echo
  done
  echo
done

# "median-ratio median-set-ms median-floor-ms" of paired runs of set and the
# edit floor, each in its own copy of the fleet; with foreign, a file is made
# in set's folder before each set (another program changed it).
paired_set() {  # size foreign
  local n=$1 foreign=$2 vehicle
  vehicle=$(printf 'f%07d' "$1")
  (taskset -cp "$cpu" "$BASHPID" >/dev/null
   for i in $(seq 0 "$runs"); do
     date=0$(( i % 2 + 1 )).01.2030
     [ "$foreign" = yes ] && touch "$work/fleet-$n/other-$i"
     a=$(date +%s%N); "$fleetdata" set "$work/fleet-$n" "$vehicle" 1 "$date" >/dev/null; b=$(date +%s%N)
     "$edit_floor" "$work/floor-$n" "$vehicle" "$date"; c=$(date +%s%N)
     [ "$foreign" = yes ] && rm -f "$work/fleet-$n/other-$i"
     [ "$i" -gt 0 ] && echo "$(( b - a )) $(( c - b ))"
   done) >"$work/pairs.txt"
  medians "%.1f"
}

echo "== set of one item, $runs paired runs against the edit floor, each in its own copy of the fleet"
printf '%-28s %10s %10s %8s %12s\n' case set floor ratio "peak RSS"
for n in "${sizes[@]}"; do
  [ -f "$work/floor-$n/Fahrzeug.Dat" ] || cp -a "$work/fleet-$n" "$work/floor-$n"
  for foreign in no yes; do
    read -r ratio ms floor_ms < <(paired_set "$n" "$foreign")
    peak=$(/usr/bin/time -f %M "$fleetdata" set "$work/fleet-$n" "$(printf 'f%07d' "$n")" 1 31.12.2099 2>&1 >/dev/null | tail -1)
    label="$n, after a set"
    [ "$foreign" = yes ] && label="$n, after another change"
    printf '%-28s %7s ms %7s ms %8s %8s KiB\n' "$label" "$ms" "$floor_ms" "$ratio" "$peak"
  done
done
echo

[ -n "${BENCH_SET_ONLY:-}" ] && exit 0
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
