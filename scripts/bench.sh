#!/usr/bin/env bash
# Benchmarks fleetwatch against the floor (bench/floor.cpp: read the list,
# then open, read 207 bytes of and close each deadline file once), warm
# cache, in paired runs (each fleetwatch run followed by a floor run, the
# median of the pairs' ratios), for every shape a user's folder has
# (bench/shape_fleet.py: exact names, copied from DOS with and without CP437
# letters and with the user's own files, lower case, mixed); peak memory and
# system calls per vehicle; the terminal output against a minimal writer's and
# against ncurses on five terminal families; start to the first frame; start
# to the first notice and a key to the next (bench/notice_latency.cpp); a slow
# folder (every request
# answered after BENCH_SLOW_US microseconds, default 1000) against the floor;
# with BENCH_COLD=1 a cold cache against the floor (caches dropped, root).
#
#   BENCH_SIZES  fleet sizes (default "1000 10000 100000")
#   BENCH_SHAPES folder shapes (default every one of bench/shape_fleet.py)
#   BENCH_RUNS   timed runs per command (default 15)
#   BENCH_JOBS   parallel build jobs (default 4)
#   BENCH_BUILD  build folder (default build-bench)
#   BENCH_DIR    where the fleets are written (default: a fresh temp folder)
#   BENCH_CPU    the processor both programs of a pair run on (default: the last)
#   BENCH_SLOW_ONLY=1  only the slow folder (and with BENCH_COLD=1 the cold cache)
#   BENCH_COLD=1 also the cold cache (BENCH_COLD_SIZE, BENCH_COLD_PAIRS; slow)
#   BENCH_AGAINST  a second fleetwatch (the build before a change): each pair then
#                also runs it, and the scan table shows its paired ratio too
#   BENCH_ONLY   "scan": the scan's sections alone (shapes, calls, memory)
set -euo pipefail
cd "$(dirname "$0")/.."
sizes=(${BENCH_SIZES:-1000 10000 100000})
runs=${BENCH_RUNS:-15}
build=${BENCH_BUILD:-build-bench}

bash scripts/deps.sh hyperfine time strace python3 libncurses-dev fuse3 libfuse3-dev
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DFLEETWATCH_BENCH=ON >/dev/null
if ! cmake --build "$build" -j "${BENCH_JOBS:-4}" --target fleetwatch fleetdata floor make_floor term_bytes notice_latency terminfo_ours terminfo_tinfo slow_folder >"$build/bench-build.log" 2>&1; then
  cat "$build/bench-build.log" >&2
  exit 1
fi
fleetwatch=$(realpath "$build/fleetwatch")
against=$([ -n "${BENCH_AGAINST:-}" ] && realpath "$BENCH_AGAINST" || true)
fleetdata=$(realpath "$build/fleetdata")
floor=$(realpath "$build/bench/floor")
term_bytes=$(realpath "$build/bench/term_bytes")
slow_folder=$(realpath "$build/slow_folder")

if [ -n "${BENCH_DIR:-}" ]; then
  work=$BENCH_DIR
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# Vehicles fz000001... (f1000000 from a million on, so that a name keeps to 8
# characters): nothing overdue, so no key is ever awaited.
quiet_csv() {
  seq 1 "$1" | awk -v form="$([ "$1" -ge 1000000 ] && echo f%07d || echo fz%06d)" \
    '{ printf form ",31.12.2099,31.12.2099,31.12.2099,31.12.2099,\n", $1 }'
}

make_fleet() {  # size folder [shape] -> the floor's names file is folder.names
  rm -rf "$2"
  quiet_csv "$1" | "$fleetdata" make "$2" >/dev/null
  python3 bench/shape_fleet.py "$2" "${3:-exact}" "$2.names"
}
shapes=(${BENCH_SHAPES:-exact upper upper-cp437 upper-notes lower mixed})

# Paired runs: fleetwatch and the floor one after the other, the ratio taken
# per pair, so that a load that comes and goes on the machine hits both; both
# on one processor, so that neither gains or loses by moving between them.
cpu=${BENCH_CPU:-$(( $(nproc) - 1 ))}
paired_ratio() {  # folder floor-args... -> "median-ratio fleetwatch-ms floor-ms against-ratio"
  local folder=$1
  shift
  (taskset -cp "$cpu" "$BASHPID" >/dev/null
   cd "$folder" && for _ in $(seq 1 3); do
     "$fleetwatch" </dev/null >/dev/null; "$floor" "$@" >/dev/null
     if [ -n "$against" ]; then "$against" </dev/null >/dev/null; fi
   done
   for _ in $(seq 1 "$runs"); do
     a=$(date +%s%N); "$fleetwatch" </dev/null >/dev/null; b=$(date +%s%N)
     "$floor" "$@" >/dev/null; c=$(date +%s%N)
     d=$c
     if [ -n "$against" ]; then "$against" </dev/null >/dev/null; d=$(date +%s%N); fi
     echo "$(( b - a )) $(( c - b )) $(( d - c ))"
   done) >"$work/pairs.txt"
  local mid=$(( (runs + 1) / 2 ))
  median() { awk "{ printf \"$1\\n\", $2 }" "$work/pairs.txt" | sort -n | sed -n "${mid}p"; }
  printf '%s %s %s %s\n' "$(median %.3f '$1 / $2')" "$(median %.1f '$1 / 1e6')" "$(median %.1f '$2 / 1e6')" \
    "$([ -n "$against" ] && median %.3f '$3 / $2' || echo -)"
}

# System calls per vehicle (strace -c): the file calls of a whole run,
# divided by the fleet's size.
calls_per_vehicle() {  # folder size [command...] (default fleetwatch)
  local folder=$1 size=$2
  shift 2
  (cd "$folder" && strace -f -c -o "$work/strace.txt" "${@:-$fleetwatch}" </dev/null >/dev/null)
  awk -v n="$size" '$NF ~ /^(openat|open|read|pread64|close|newfstatat|fstat|statx|getdents64)$/ {
      total += $4; each = each sprintf(" %s %s", $NF, $4) }
    END { printf "%.3f (%s)", total / n, substr(each, 2) }' "$work/strace.txt"
}

# A slow folder: the fleet seen through tests/slowfs/slow_folder, which
# answers every request after BENCH_SLOW_US microseconds, up to 64 at once
# (a file server's request slots). The requests a run asks for are counted
# on a mount of its own; the times are taken on one mount, after a first run
# of each program (the names then known to the kernel, as on a share that
# stays mounted: every request still goes to the server and waits), in
# BENCH_SLOW_PAIRS paired runs on BENCH_CPU.
slow_section() {
  local slow_us=${BENCH_SLOW_US:-1000} pairs=${BENCH_SLOW_PAIRS:-5}
  echo "== A slow folder: 1000 vehicles, every file-system request answered after $slow_us us, up to 64 at once (tests/slowfs)"
  local slow=$work/slow-1000 late=$work/slow-late
  make_fleet 1000 "$slow"
  rm -rf "$late"
  { quiet_csv 999; echo 'fz001000,01.01.2001,31.12.2099,31.12.2099,31.12.2099,'; } | "$fleetdata" make "$late" >/dev/null
  mount_slow() {  # folder [count-file] -> the mirror's pid in $mounter, or 1 when FUSE cannot be mounted
    "$slow_folder" "$1" "$1" "$slow_us" "${2:-/dev/null}" 2>/dev/null &
    mounter=$!
    for _ in $(seq 1 100); do mountpoint -q "$1" && return 0; sleep 0.05; done
    kill "$mounter" 2>/dev/null; wait "$mounter" 2>/dev/null || true
    return 1
  }
  unmount_slow() { fusermount3 -u "$1"; wait "$mounter" || true; }
  seconds() { awk -v t="$1" 'BEGIN { printf "%.3f", t / 1e9 }'; }
  local mounter
  if ! mount_slow "$slow"; then echo "no slow folder: FUSE cannot be mounted here"; return; fi
  unmount_slow "$slow"
  echo "-- requests of one run, each on a fresh mount (per vehicle: the kinds' sum / 1000)"
  local label program
  for label in fleetwatch floor ${against:+against}; do
    case $label in fleetwatch) program=$fleetwatch ;; floor) program=$floor ;; against) program=$against ;; esac
    mount_slow "$slow" "$work/slow-counts"
    local a b
    a=$(date +%s%N); (cd "$slow" && taskset -c "$cpu" "$program" </dev/null >/dev/null); b=$(date +%s%N)
    unmount_slow "$slow"
    printf '%-10s %6s s (first run after the mount)   %s  per vehicle %s\n' "$label" "$(seconds $(( b - a )))" \
      "$(awk '$2 > 0 && $1 != "at-once" { printf "%s %s  ", $1, $2 }' "$work/slow-counts")" \
      "$(awk '$1 != "at-once" { n += $2 } END { printf "%.2f", n / 1000 }' "$work/slow-counts")"
  done
  echo "-- to the all-clear, $pairs paired runs on one mount (median; each pair: fleetwatch, the floor${against:+, against})"
  mount_slow "$slow"
  (cd "$slow" && taskset -c "$cpu" "$fleetwatch" </dev/null >/dev/null && taskset -c "$cpu" "$floor" >/dev/null &&
    if [ -n "$against" ]; then taskset -c "$cpu" "$against" </dev/null >/dev/null; fi)
  (cd "$slow" && for _ in $(seq 1 "$pairs"); do
     a=$(date +%s%N); taskset -c "$cpu" "$fleetwatch" </dev/null >/dev/null; b=$(date +%s%N)
     taskset -c "$cpu" "$floor" >/dev/null; c=$(date +%s%N); d=$c
     if [ -n "$against" ]; then taskset -c "$cpu" "$against" </dev/null >/dev/null; d=$(date +%s%N); fi
     echo "$(( b - a )) $(( c - b )) $(( d - c ))"
   done) >"$work/slow-pairs.txt"
  unmount_slow "$slow"
  local mid=$(( (pairs + 1) / 2 ))
  column_median() { awk "{ printf \"%.3f\\n\", \$$1 / 1e9 }" "$work/slow-pairs.txt" | sort -n | sed -n "${mid}p"; }
  printf 'fleetwatch %s s (runs: %s)\n' "$(column_median 1)" "$(awk '{ printf "%.3f ", $1 / 1e9 }' "$work/slow-pairs.txt")"
  printf 'floor      %s s (runs: %s)\n' "$(column_median 2)" "$(awk '{ printf "%.3f ", $2 / 1e9 }' "$work/slow-pairs.txt")"
  if [ -n "$against" ]; then
    printf 'against    %s s (runs: %s)\n' "$(column_median 3)" "$(awk '{ printf "%.3f ", $3 / 1e9 }' "$work/slow-pairs.txt")"
  fi
  echo "-- the first notice of a fleet whose 1,000th vehicle is overdue: start to the notice on an 80x25 pseudo-terminal, $pairs runs on one mount"
  mount_slow "$late"
  local runs_late=""
  for i in $(seq 0 "$pairs"); do
    local t
    t=$(cd "$late" && taskset -c "$cpu" python3 - "$fleetwatch" fz001000 <<'PY'
import os, pty, select, signal, struct, sys, termios, fcntl, time
program, marker = sys.argv[1], sys.argv[2].encode()
start = time.monotonic()
pid, fd = pty.fork()
if pid == 0:
    fcntl.ioctl(0, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    os.environ["TERM"] = "xterm-256color"
    os.execv(program, [program])
seen = b""
while marker not in seen:
    ready, _, _ = select.select([fd], [], [], 30)
    if not ready:
        break
    try:
        seen += os.read(fd, 65536)
    except OSError:
        break
took = time.monotonic() - start
os.kill(pid, signal.SIGTERM)
os.waitpid(pid, 0)
print("%.3f" % took if marker in seen else "none")
PY
)
    [ "$i" -gt 0 ] && runs_late="$runs_late $t"  # the first run makes the names known
  done
  unmount_slow "$late"
  printf 'fleetwatch %s s (runs:%s)\n' "$(printf '%s\n' $runs_late | sort -n | sed -n "${mid}p")" "$runs_late"
}

# A cold cache: BENCH_COLD_SIZE vehicles (default 100000) on this disk, the
# page, dentry and inode caches dropped before every run (root only), in
# BENCH_COLD_PAIRS paired runs against the floor, which reads the same files
# in the same order. Slow, so run only with BENCH_COLD=1.
cold_section() {
  local n=${BENCH_COLD_SIZE:-100000} pairs=${BENCH_COLD_PAIRS:-5}
  echo "== A cold cache: $n vehicles, caches dropped before every run, $pairs paired runs (fleetwatch, the floor${against:+, against})"
  if ! (sync && echo 3 >/proc/sys/vm/drop_caches) 2>/dev/null; then
    echo "skipped: the caches cannot be dropped here (needs root and a writable /proc/sys/vm/drop_caches)"
    return
  fi
  local cold=$work/cold-$n
  make_fleet "$n" "$cold"
  printf 'on %s\n' "$(stat -f -c %T "$cold")"
  drop() { sync; echo 3 >/proc/sys/vm/drop_caches; }
  (cd "$cold" && for _ in $(seq 1 "$pairs"); do
     drop; a=$(date +%s%N); taskset -c "$cpu" "$fleetwatch" </dev/null >/dev/null; b=$(date +%s%N)
     drop; c=$(date +%s%N); taskset -c "$cpu" "$floor" >/dev/null; d=$(date +%s%N); e=$d; f=$d
     if [ -n "$against" ]; then drop; e=$(date +%s%N); taskset -c "$cpu" "$against" </dev/null >/dev/null; f=$(date +%s%N); fi
     echo "$(( b - a )) $(( d - c )) $(( f - e ))"
   done) >"$work/cold-pairs.txt"
  local mid=$(( (pairs + 1) / 2 ))
  cold_median() { awk "{ printf \"$1\\n\", $2 }" "$work/cold-pairs.txt" | sort -n | sed -n "${mid}p"; }
  printf 'fleetwatch %s s, floor %s s, paired ratio %s%s\n' "$(cold_median %.2f '$1 / 1e9')" "$(cold_median %.2f '$2 / 1e9')" \
    "$(cold_median %.3f '$1 / $2')" "$([ -n "$against" ] && echo ", against's paired ratio $(cold_median %.3f '$3 / $2')")"
  printf 'pairs (fleetwatch floor%s, s): %s\n' "${against:+ against}" \
    "$(awk '{ printf "%.2f/%.2f%s  ", $1 / 1e9, $2 / 1e9, ($3 > 0 ? sprintf("/%.2f", $3 / 1e9) : "") }' "$work/cold-pairs.txt")"
}

if [ "${BENCH_SLOW_ONLY:-}" = 1 ]; then
  slow_section
  if [ "${BENCH_COLD:-}" = 1 ]; then echo; cold_section; fi
  exit 0
fi

echo "== Scan, warm cache, $runs paired runs (fleetwatch < /dev/null > /dev/null, then the floor)"
printf '%-9s %-11s %12s %12s %12s %11s %14s\n' vehicles shape fleetwatch floor "paired ratio" "peak RSS" \
  "$([ -n "$against" ] && echo "against's ratio")"
for n in "${sizes[@]}"; do
  for shape in "${shapes[@]}"; do
    folder=$work/fleet-$n-$shape
    make_fleet "$n" "$folder" "$shape"
    # A run must end normally: 0, and nothing is awaited.
    (cd "$folder" && "$fleetwatch" </dev/null >/dev/null) || { echo "fleetwatch failed in $folder" >&2; exit 1; }
    read -r ratio fw fl other < <(paired_ratio "$folder" --names "$folder.names")
    kb=$(cd "$folder" && /usr/bin/time -v "$fleetwatch" </dev/null 2>&1 >/dev/null |
      sed -n 's/.*Maximum resident set size (kbytes): //p')
    printf '%-9s %-11s %9s ms %9s ms %12s %7s KiB %14s\n' "$n" "$shape" "$fw" "$fl" "$ratio" "$kb" \
      "$([ -n "$against" ] && echo "$other")"
  done
done
largest=${sizes[-1]}
echo
echo "== System calls per vehicle, $largest vehicles (strace -c): fleetwatch, then the floor"
for shape in "${shapes[@]}"; do
  folder=$work/fleet-$largest-$shape
  printf '%-11s %s\n' "$shape" "$(calls_per_vehicle "$folder" "$largest")"
  printf '%-11s %s\n' "" "$(calls_per_vehicle "$folder" "$largest" "$floor" --names "$folder.names")"
done

echo
echo "== Peak resident memory of the floor, $largest vehicles (/usr/bin/time -v)"
kb=$(cd "$work/fleet-$largest-exact" && /usr/bin/time -v "$floor" </dev/null 2>&1 >/dev/null |
  sed -n 's/.*Maximum resident set size (kbytes): //p')
printf '%-12s %6s KiB\n' floor "$kb"
if [ "${BENCH_ONLY:-}" = scan ]; then exit 0; fi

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
latency_size=${BENCH_LATENCY_SIZE:-$largest}
latency_runs=${BENCH_LATENCY_RUNS:-11}
echo "== First notice and keys, $latency_size vehicles, the first 20 overdue (80x25 pseudo-terminal, $latency_runs runs, processor $cpu)"
for shape in exact upper; do
  latency=$work/latency-$shape
  rm -rf "$latency"
  { seq 1 20 | awk '{ printf "WAGEN-%d,01.01.2020,31.12.2099,31.12.2099,31.12.2099,\n", $1 }'
    quiet_csv "$(( latency_size - 20 ))"; } | "$fleetdata" make "$latency" >/dev/null
  python3 bench/shape_fleet.py "$latency" "$shape" "$latency.names"
done
sleep 1  # a folder changed within the last second is listed again after every key
for shape in exact upper; do
  for pause in 0 100; do
    echo "-- $shape, each key sent $pause ms after its notice"
    taskset -c "$cpu" "$build/bench/notice_latency" "$latency_runs" 10 "$pause" "$work/latency-$shape" \
      "$fleetwatch" ${against:+"$against"}
  done
done

echo
echo "== Reading the terminfo entry: our reader against libtinfo's setupterm/tigetnum (TERM=xterm-256color)"
for program in "$build/bench/terminfo_ours" "$build/bench/terminfo_tinfo"; do
  kb=$(TERM=xterm-256color /usr/bin/time -f %M "$program" 2>&1 >/dev/null)
  printf '%-16s peak resident %6s KiB\n' "$(basename "$program")" "$kb"
done
TERM=xterm-256color hyperfine -N --style basic --warmup 20 --runs 300 \
  "$build/bench/terminfo_ours" "$build/bench/terminfo_tinfo" 2>&1 | grep -E 'Time|terminfo_'


echo
slow_section

echo
edit_vehicles=${BENCH_EDIT_VEHICLES:-1000000}
echo "== fleetdata edits: peak memory (goal: 16 MiB + 100 bytes a vehicle) on a 2 GB sparse deadline file and $edit_vehicles vehicles"
edits=$work/edits
rm -rf "$edits"
seq 0 $(( edit_vehicles - 1 )) | awk '{ printf "f%07d,31.12.2099,31.12.2099,31.12.2099,31.12.2099,\n", $1 }' |
  "$fleetdata" make "$edits" >/dev/null
last=$(printf 'f%07d' $(( edit_vehicles - 1 )))
truncate -s 2G "$edits/$last.Trm"  # a 2 GB tail of holes after the record
printf 'goal %d KiB\n' $(( 16 * 1024 + edit_vehicles * 100 / 1024 ))
for command in "set $edits $last 4 01.01.2031" "set $edits F0000001 4 01.01.2031" \
    "add $edits NEU1 01.01.2031 01.01.2031 01.01.2031 01.01.2031" "remove $edits f0000002 --delete-file"; do
  kb=$(/usr/bin/time -f %M "$fleetdata" $command 2>&1 >/dev/null | tail -1)
  printf '%-60s peak resident %7s KiB\n' "${command//$edits/DIR}" "$kb"
done
printf '%s on disk after the set: %s\n' "$last.Trm" "$(du -h "$edits/$last.Trm" | cut -f1)"

echo
make_sizes=(${BENCH_MAKE_SIZES:-100000 1000000})
make_runs=${BENCH_MAKE_RUNS:-5}
echo "== make: a new fleet from a CSV, $make_runs paired runs (fleetdata make, then bench/make_floor)"
printf '%-9s %12s %12s %12s %14s\n' vehicles make floor "paired ratio" "make peak RSS"
for n in "${make_sizes[@]}"; do
  csv=$work/make-$n.csv
  # Names of 8 characters up to 10 million vehicles.
  seq 1 "$n" | awk '{ printf "m%07d,31.12.2099,31.12.2099,31.12.2099,31.12.2099,\n", $1 }' >"$csv"
  target=$work/made-$n
  for _ in $(seq 1 "$make_runs"); do
    rm -rf "$target"
    a=$(date +%s%N); "$fleetdata" make "$target" <"$csv" >/dev/null; b=$(date +%s%N)
    rm -rf "$target"
    c=$(date +%s%N); "$build/bench/make_floor" "$target" <"$csv"; d=$(date +%s%N)
    rm -rf "$target"
    echo "$(( b - a )) $(( d - c ))"
  done >"$work/make-pairs.txt"
  rm -rf "$target"
  kb=$(/usr/bin/time -f %M "$fleetdata" make "$target" <"$csv" 2>&1 >/dev/null | tail -1)
  rm -rf "$target"
  mid=$(( (make_runs + 1) / 2 ))
  printf '%-9s %9s ms %9s ms %12s %10s KiB\n' "$n" \
    "$(awk '{ printf "%.0f\n", $1 / 1e6 }' "$work/make-pairs.txt" | sort -n | sed -n "${mid}p")" \
    "$(awk '{ printf "%.0f\n", $2 / 1e6 }' "$work/make-pairs.txt" | sort -n | sed -n "${mid}p")" \
    "$(awk '{ printf "%.3f\n", $1 / $2 }' "$work/make-pairs.txt" | sort -n | sed -n "${mid}p")" "$kb"
done

if [ "${BENCH_COLD:-}" = 1 ]; then
  echo
  cold_section
fi
