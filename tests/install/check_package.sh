#!/usr/bin/env bash
# Builds the Debian package as a user or packager would, from the source
# tree with the tests off, and checks it:
# - the configure step does not look for googletest or libvterm at all;
# - lintian finds no error and no warning (bar the one about an ITP bug,
#   which only an upload to Debian itself closes);
# - dpkg-deb -c lists exactly the programs, the compressed man pages and
#   the documentation, owned by root;
# - unpacked into a temporary root, the programs run and the pages show.
#   check_package.sh SOURCE_DIR
set -euo pipefail
source_dir=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in cpack dpkg-deb lintian; do
  command -v "$tool" >/dev/null || fail "$tool is missing (bash scripts/deps.sh installs it)"
done

build=$work/build
cmake -S "$source_dir" -B "$build" -DFLEETWATCH_TESTS=OFF -DCMAKE_BUILD_TYPE=Release \
  >"$work/configure.log" 2>&1 || { cat "$work/configure.log" >&2; fail "configure failed"; }
if grep -E -i 'gtest|gmock|vterm|pkg_config' "$build/CMakeCache.txt" "$work/configure.log"; then
  fail "the configure step with the tests off looked for a test package"
fi
jobs=$(nproc)
[ "$jobs" -le 4 ] || jobs=4
cmake --build "$build" -j "$jobs" >"$work/build.log" 2>&1 || { tail -40 "$work/build.log" >&2; fail "build failed"; }
(cd "$build" && cpack -G DEB >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
debs=("$build"/fleetwatch_"$version"-*_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "no single package fleetwatch_$version-*.deb"
deb=${debs[0]}

if ! lintian --fail-on error,warning --suppress-tags initial-upload-closes-no-bugs "$deb" \
  >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian reports errors or warnings"
fi

listing=$(dpkg-deb -c "$deb")
files=$(awk '$1 !~ /^d/ { print $6 }' <<<"$listing" | sort)
expected=$(sort <<'LIST'
./usr/bin/fleetdata
./usr/bin/fleetwatch
./usr/share/doc/fleetwatch/README
./usr/share/doc/fleetwatch/changelog.Debian.gz
./usr/share/doc/fleetwatch/copyright
./usr/share/man/man1/fleetdata.1.gz
./usr/share/man/man1/fleetwatch.1.gz
LIST
)
[ "$files" = "$expected" ] || fail "dpkg-deb -c lists other files:
$files"
owners=$(awk '{ print $2 }' <<<"$listing" | sort -u)
[ "$owners" = root/root ] || fail "files not owned by root: $owners"

fields=$(dpkg-deb -f "$deb" Section Priority Depends Recommends Suggests Maintainer)
for want in 'Section: utils' 'Priority: optional' 'Recommends: cups-client' 'Suggests: cups'; do
  grep -qx "$want" <<<"$fields" || fail "control lacks '$want':
$fields"
done
grep -q '^Depends: .*libcups2' <<<"$fields" || fail "Depends lacks libcups2"
! grep -q '^Maintainer: .*@localhost' <<<"$fields" || fail "maintainer address at localhost"

root=$work/root
dpkg-deb -x "$deb" "$root"
bash "$(dirname "$0")/check_tree.sh" "$root/usr" "$version"
echo "package ok: $(basename "$deb")"
