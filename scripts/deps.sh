#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, only what is missing.
# Further package names as arguments are installed too (fuzzing, benchmarks).
set -euo pipefail
packages=(g++ cmake make pkg-config googletest libgtest-dev libgmock-dev
  libcups2-dev libvterm-dev cups-daemon cups-client cups-ipp-utils faketime strace groff-base
  python3-icalendar
  "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
