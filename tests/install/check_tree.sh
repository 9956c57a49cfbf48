#!/usr/bin/env bash
# Checks an installed tree (a cmake --install prefix, or an unpacked .deb's
# usr/): the programs run, the man pages show without warnings and have the
# sections a reader looks for, the documentation is there.
#   check_tree.sh PREFIX VERSION
set -euo pipefail
prefix=$1
version=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

for program in fleetwatch fleetdata; do
  [ -x "$prefix/bin/$program" ] || fail "bin/$program missing or not executable"
done
got=$("$prefix/bin/fleetwatch" --version) || fail "fleetwatch --version failed"
[ "$got" = "fleetwatch $version" ] || fail "fleetwatch --version said '$got', not 'fleetwatch $version'"

for page in fleetwatch fleetdata; do
  file=$prefix/share/man/man1/$page.1.gz
  [ -f "$file" ] || fail "share/man/man1/$page.1.gz missing"
  gzip -t "$file" || fail "$page.1.gz is no gzip file"
  warnings=$(MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null) || fail "man -l failed on $page.1.gz: $warnings"
  [ -z "$warnings" ] || fail "man -l warns on $page.1.gz: $warnings"
  # The page must render under its own name with the sections a reader looks for.
  text=$(MANWIDTH=80 man -l "$file" 2>/dev/null)
  for section in NAME SYNOPSIS DESCRIPTION; do
    grep -q "^$section" <<<"$text" || fail "$page.1 lacks the section $section"
  done
  grep -q "^ *$page " <<<"$text" || fail "$page.1 does not name $page"
done
text=$(MANWIDTH=80 man -l "$prefix/share/man/man1/fleetwatch.1.gz" 2>/dev/null)
for section in 'EXIT STATUS' ENVIRONMENT FILES; do
  grep -q "^$section" <<<"$text" || fail "fleetwatch.1 lacks the section $section"
done

doc=$prefix/share/doc/fleetwatch
for file in README copyright changelog.Debian.gz; do
  [ -f "$doc/$file" ] || fail "share/doc/fleetwatch/$file missing"
done
# The installed README speaks of the installed programs, not of a checkout.
! grep -q 'scripts/\|cmake ' "$doc/README" || fail "share/doc/fleetwatch/README speaks of the source tree"
zcat "$doc/changelog.Debian.gz" | head -1 | grep -q "^fleetwatch ($version-" ||
  fail "changelog.Debian.gz does not start with version $version"
