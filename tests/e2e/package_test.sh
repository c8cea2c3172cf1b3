#!/usr/bin/env bash
# Builds the Debian package of the build folder that holds BINARY, unpacks it
# into a scratch root and checks that the installed program is the built one:
# package fields, the manual page, and byte-equal conversions of examples/.
# Usage: package_test.sh BINARY SOURCE_DIR
set -euo pipefail

binary=$(realpath "$1")
source_dir=$(realpath "$2")
build_dir=$(dirname "$binary")

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in dpkg-deb dpkg-shlibdeps; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is missing (apt-get install dpkg-dev); no package built"
    exit 0
  fi
done
command -v cpack >/dev/null || fail "cpack is missing"
command -v groff >/dev/null || fail "groff is missing (apt-get install groff-base)"
[ -f "$build_dir/CPackConfig.cmake" ] || fail "no CPackConfig.cmake in $build_dir"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The package is made in the scratch folder, so the build folder stays as it was.
(cd "$build_dir" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$scratch"/package/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "expected one .deb, found: ${debs[*]}"; fi
deb=${debs[0]}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in CMakeCache.txt"
arch=$(dpkg --print-architecture)
[ "$(basename "$deb")" = "tridicka_${version}-1_${arch}.deb" ] || fail "file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tridicka ] || fail "Package: $(field Package)"
[ "$(field Version)" = "${version}-1" ] || fail "Version: $(field Version), project $version"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# Computed from the binary, so the C library is always among them.
field Depends | grep -q 'libc6' || fail "Depends lacks libc6: $(field Depends)"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
installed=$root/usr/bin/tridicka
manual=$root/usr/share/man/man1/tridicka.1
[ -x "$installed" ] || fail "usr/bin/tridicka missing or not executable"
[ -f "$manual" ] || fail "usr/share/man/man1/tridicka.1 missing"

export LC_ALL=C.UTF-8
warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1)
[ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
if command -v man >/dev/null; then
  rendered=$(MANWIDTH=80 man --warnings -l "$manual" 2>"$scratch/man.err")
  [ ! -s "$scratch/man.err" ] || fail "man warns: $(cat "$scratch/man.err")"
else
  rendered=$(groff -man -Tutf8 "$manual")
fi
for section in NAME SYNOPSIS DESCRIPTION FILES 'EXIT STATUS' 'BUILD SETTINGS' EXAMPLE; do
  grep -qx "$section" <<<"$rendered" || fail "manual page lacks section $section"
done
grep -q "tridicka $version" <<<"$rendered" || fail "manual page does not show version $version"

# Runs a binary in a fresh folder with copies of the example inputs; leaves
# there its console output and exit code beside the files it wrote.
run_in() {
  local program=$1 folder=$2
  shift 2
  mkdir -p "$folder"
  for input in SEZNAM.TXT TRIDICKA.LIB NOVE.TXT; do
    [ -f "$source_dir/examples/$input" ] || fail "examples/$input missing"
    cp "$source_dir/examples/$input" "$folder/"
  done
  local code=0
  (cd "$folder" && "$program" "$@" >console.out) || code=$?
  echo "$code" >"$folder/exit.code"
}

same_in() {
  local built=$1 packaged=$2
  shift 2
  for file in "$@"; do
    [ -f "$built/$file" ] || fail "the built binary wrote no $file in $(basename "$built")"
    cmp "$built/$file" "$packaged/$file" || fail "$file differs between built and installed binary"
  done
}

run_in "$binary" "$scratch/built" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
run_in "$installed" "$scratch/packaged" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
[ "$(cat "$scratch/built/exit.code")" = 0 ] || fail "built binary exited with $(cat "$scratch/built/exit.code")"
# NOVINKY.TXT carries today's date; both runs are a moment apart.
same_in "$scratch/built" "$scratch/packaged" exit.code console.out KOMPLET.TXT ANONYM.TXT NOVINKY.TXT
[ -s "$scratch/built/KOMPLET.TXT" ] || fail "the example gives an empty complete listing"

# The usage stop: same seventeen lines and exit code 2.
run_in "$binary" "$scratch/built-usage" SEZNAM.TXT
run_in "$installed" "$scratch/packaged-usage" SEZNAM.TXT
[ "$(cat "$scratch/built-usage/exit.code")" = 2 ] || fail "usage stop exited with $(cat "$scratch/built-usage/exit.code")"
same_in "$scratch/built-usage" "$scratch/packaged-usage" exit.code console.out

echo "PASS: $(basename "$deb") installs a binary that converts examples/ like the built one"
