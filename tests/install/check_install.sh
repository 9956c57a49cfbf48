#!/usr/bin/env bash
# Installs the build into a fresh prefix and checks what lands there: both
# programs runnable from bin/, both man pages in share/man/man1, and the
# pages formatting without a single groff warning.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for program in fleetwatch fleetdata; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
done
for page in fleetwatch fleetdata; do
  file=$prefix/share/man/man1/$page.1
  [ -f "$file" ] || fail "share/man/man1/$page.1 missing"
  warnings=$(groff -man -ww -z "$file" 2>&1) || fail "groff failed on $page.1: $warnings"
  [ -z "$warnings" ] || fail "groff warns on $page.1: $warnings"
  # The page must render under its own name with the sections a reader looks for.
  text=$(groff -man -Tutf8 -P-cbou -rLL=80n "$file")
  for section in NAME SYNOPSIS DESCRIPTION; do
    grep -q "^$section" <<<"$text" || fail "$page.1 lacks the section $section"
  done
  grep -q "^ *$page " <<<"$text" || fail "$page.1 does not name $page"
done
text=$(groff -man -Tutf8 -P-cbou "$prefix/share/man/man1/fleetwatch.1")
for section in 'EXIT STATUS' ENVIRONMENT FILES; do
  grep -q "^$section" <<<"$text" || fail "fleetwatch.1 lacks the section $section"
done
if command -v man >/dev/null; then
  MANWIDTH=80 man -l "$prefix/share/man/man1/fleetdata.1" >/dev/null 2>&1 || fail "man -l cannot show fleetdata.1"
fi
echo "install tree complete: $(cd "$prefix" && find . -type f | sort | tr '\n' ' ')"
