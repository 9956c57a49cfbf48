#!/usr/bin/env bash
# Installs what building and testing need on Debian 12, only what is missing.
# With --build first, only what building the two programs needs (a compiler,
# CMake, the libcups headers). Further package names as arguments are
# installed too (fuzzing, benchmarks).
set -euo pipefail
packages=(g++ cmake make libcups2-dev)
if [ "${1:-}" = --build ]; then
  shift
else
  # The tests: googletest, libvterm for the pseudo-terminal, a private cupsd
  # with the real gziptoany filter (cups-core-drivers), strace for the
  # no-write guarantees, the package checks (dpkg-dev, lintian, man-db), and
  # python3-icalendar to read fleetdata's calendar as a calendar program would,
  # khal and calcurse to import it as an office does, FUSE (fuse3, libfuse3-dev)
  # for the slow folder the scan is tried on, acl and attr to set and read
  # the ACLs and attributes that edits keep, and tmux and GNU screen to read
  # the picture back as they hold it.
  packages+=(pkg-config googletest libgtest-dev libgmock-dev libvterm-dev
    cups-daemon cups-client cups-ipp-utils cups-core-drivers faketime strace groff-base
    dpkg-dev lintian man-db ncurses-bin python3-icalendar khal calcurse fuse3 libfuse3-dev
    acl attr tmux screen)
fi
packages+=("$@")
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
