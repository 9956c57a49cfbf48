#!/usr/bin/env bash
# Every piece of program state lives in its layer's state struct, where the
# state reset cannot miss it. This lists the writable objects of every object
# file of the layer libraries and fails on any that is neither a layer state
# nor the machine, which outlives the reset by design: the installed device
# and printer backend, the clock, the bounded wait of the signal handlers,
# and the real terminal's signal and crash hand-back.
#
#   program_state.sh OBJECT...
set -euo pipefail

allowed=(
  console::layerState
  screen::layerState
  support::helpState
  scan::layerState
  # The machine.
  'console::(anonymous namespace)::installedDevice'
  'console::(anonymous namespace)::installedStopAttention'
  'console::(anonymous namespace)::installed'
  console::clockState
  # The program's name and whether standard error is not the screen, set at start.
  'console::(anonymous namespace)::messageSettings'
  # The read-ahead workers, never ended (one may wait for a file server at the exit).
  'console::(anonymous namespace)::readAheadPool'
  # The bounded wait: its timer and the flags the signal handlers write.
  'console::(anonymous namespace)::waitState'
  # The real terminal: what its signal handlers note and the descriptors
  # and terminal modes they may use to give the terminal back after a crash.
  'console::(anonymous namespace)::breakSignal'
  'console::(anonymous namespace)::terminateSignal'
  'console::(anonymous namespace)::stopAttention'
  'console::(anonymous namespace)::resizeSignal'
  'console::(anonymous namespace)::stopSignal'
  'console::(anonymous namespace)::continueSignal'
  'console::(anonymous namespace)::reraiseSignal'
  'console::(anonymous namespace)::wakeWriteFd'
  'console::(anonymous namespace)::crashModeFd'
  'console::(anonymous namespace)::crashOutputFd'
  'console::(anonymous namespace)::crashMode'
  'console::(anonymous namespace)::crashModeSaved'
)

[ $# -gt 0 ] || { echo "no object files given" >&2; exit 2; }

found=()
for object in "$@"; do
  # Objects in writable data (not the read-only-after-relocation constants).
  # Each line: the size in hex, a blank, the name.
  mapfile -t symbols < <(objdump -t -C "$object" |
    awk -F'\t' '/ O (\.bss|\.data|\.tbss|\.tdata)/ && !/ O \.data\.rel\.ro/ { print $2 }')
  guarded=()
  for symbol in "${symbols[@]}"; do
    name=${symbol#* }
    [[ $name == "guard variable for "* ]] && guarded+=("${name#guard variable for }")
  done
  for symbol in "${symbols[@]}"; do
    size=$((16#${symbol%% *}))
    name=${symbol#* }
    case $name in
      # The compiler's, the sanitizers' and the standard library's own.
      "guard variable for "* | .hidden* | DW.ref.* | __asan* | __odr_asan* | ___asan* | \
        __ubsan* | __sancov* | _GLOBAL_* | "typeinfo "* | "vtable "* | std::* | __gnu_cxx::* | \
        __pstl::*) continue ;;
    esac
    ok=0
    for known in "${allowed[@]}"; do [[ $name == "$known" ]] && ok=1; done
    # An inline reference into a layer state, bound at start-up: it holds no state.
    for known in "${guarded[@]}"; do [[ $name == "$known" && $size == 8 ]] && ok=1; done
    [ $ok = 1 ] || found+=("$name (${object##*/})")
  done
done

if [ ${#found[@]} -gt 0 ]; then
  echo "State outside the layer state structs, missed by the state reset:" >&2
  printf '  %s\n' "${found[@]}" >&2
  echo "Keep it in its module's state struct, part of the layer's LayerState; or, when" >&2
  echo "it belongs to the machine (a device, signal handling), name it in 'allowed'" >&2
  echo "in $0 with the reason." >&2
  exit 1
fi
echo "all program state is in the layer states ($# object files)"
