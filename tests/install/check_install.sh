#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what lands there: both
# programs runnable from bin/, fleetwatch --version, both man pages
# gzip-compressed in share/man/man1 and shown by man without a single groff
# warning, and the package's documentation in share/doc/fleetwatch.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
bash "$(dirname "$0")/check_tree.sh" "$prefix" "$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")"
echo "install tree complete: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
