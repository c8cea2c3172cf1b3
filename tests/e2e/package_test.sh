#!/usr/bin/env bash
# Builds the Debian package of the build folder that holds BINARY, unpacks it
# into a scratch root and checks that the installed program is the built one:
# package fields, the files Debian wants beside the program (compressed manual
# page and changelog, copyright file, md5sums, modes, a stripped and, in a
# build with dpkg-buildflags, hardened binary), lintian's verdict when lintian
# is installed, and byte-equal conversions of examples/.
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

# A cross build's binary runs under the emulator CTest names, its words joined by blanks.
emulator=()
[ -z "${TRIDICKA_EMULATOR:-}" ] || read -ra emulator <<<"$TRIDICKA_EMULATOR"

# The package is made in the scratch folder, so the build folder stays as it was.
(cd "$build_dir" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) ||
  { cat "$scratch/cpack.log" >&2; fail "cpack -G DEB failed"; }
debs=("$scratch"/package/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then fail "expected one .deb, found: ${debs[*]}"; fi
deb=${debs[0]}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in CMakeCache.txt"
# A static binary loads no library: it depends on nothing.
static=no
dynamic=$(readelf -d "$binary") || fail "readelf cannot read $binary (apt-get install binutils)"
if grep -q 'There is no dynamic section' <<<"$dynamic"; then static=yes; fi
# The build machine's architecture, or a cross build's target as its ELF header
# names it. A static ARM binary without hard float is the build for every
# Raspberry Pi: armel code, packaged for armhf, whose systems run it.
arch=$(dpkg --print-architecture)
if [ ${#emulator[@]} -gt 0 ]; then
  header=$(readelf -h "$binary") || fail "readelf cannot read $binary (apt-get install binutils)"
  case $(sed -n 's/^ *Machine: *//p' <<<"$header") in
    AArch64) arch=arm64 ;;
    ARM)
      if grep -q 'hard-float' <<<"$header" || [ "$static" = yes ]; then arch=armhf; else arch=armel; fi ;;
    'IBM S/390') arch=s390x ;;
    *X86-64) arch=amd64 ;;
    *) fail "no Debian architecture known for $(sed -n 's/^ *Machine: *//p' <<<"$header")" ;;
  esac
fi
[ "$(dpkg-deb -f "$deb" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$deb" Architecture), expected $arch"
[ "$(basename "$deb")" = "tridicka_${version}-1_${arch}.deb" ] || fail "file name $(basename "$deb")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tridicka ] || fail "Package: $(field Package)"
[ "$(field Version)" = "${version}-1" ] || fail "Version: $(field Version), project $version"
[ "$(field Section)" = utils ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
# Computed from the binary: nothing for a static one, else the C library among
# them, at the version of the newest symbol version the binary takes from it.
if [ "$static" = yes ]; then
  [ -z "$(field Depends)" ] || fail "a static binary depends on nothing, not on: $(field Depends)"
else
  field Depends | grep -qE '(^|, )libc6 \(>= 2\.[0-9]+\)' || fail "Depends lacks a versioned libc6: $(field Depends)"
  needed_glibc=$(readelf -W --dyn-syms "$binary" | grep -o '@GLIBC_2\.[0-9]*' | sort -t. -k2 -n -u | tail -n 1)
  field Depends | grep -qF "libc6 (>= ${needed_glibc#@GLIBC_})" ||
    fail "Depends asks for another libc6 than the binary's newest symbol version ${needed_glibc#@}: $(field Depends)"
fi
if [ "$arch" = armhf ] && [ "$static" = yes ]; then
  # It runs on the ARMv6 boards (Raspberry Pi 1, Zero): no ARMv7 code, no Thumb-2.
  attributes=$(readelf -A "$binary")
  cpu=$(sed -n 's/^ *Tag_CPU_arch: *//p' <<<"$attributes")
  [ -n "$cpu" ] || fail "readelf -A names no Tag_CPU_arch: $attributes"
  case $cpu in v[4-6]*) ;; *) fail "Tag_CPU_arch: $cpu, which an ARMv6 board does not run" ;; esac
  ! grep -q 'Tag_THUMB_ISA_use: Thumb-2' <<<"$attributes" || fail "Thumb-2 code, which an ARMv6 board does not run"
fi

# The package holds these files and no others, all root's, with Debian's modes.
listing=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $2, $6 }' | sort)
expected_listing=$(sort <<'EOF2'
-rwxr-xr-x root/root ./usr/bin/tridicka
-rwxr-xr-x root/root ./usr/bin/tridicka-publish
-rw-r--r-- root/root ./usr/share/doc/tridicka/NEWS.gz
-rw-r--r-- root/root ./usr/share/doc/tridicka/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/tridicka/copyright
-rw-r--r-- root/root ./usr/share/lintian/overrides/tridicka
-rw-r--r-- root/root ./usr/share/man/man1/tridicka-publish.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/tridicka.1.gz
EOF2
)
[ "$listing" = "$expected_listing" ] || fail "package files:
$listing
expected:
$expected_listing"
bad_dirs=$(dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && ($1 != "drwxr-xr-x" || $2 != "root/root") { print }')
[ -z "$bad_dirs" ] || fail "folders not root's with mode 755: $bad_dirs"

root=$scratch/root
dpkg-deb -x "$deb" "$root"
installed=$root/usr/bin/tridicka
manual_gz=$root/usr/share/man/man1/tridicka.1.gz
doc=$root/usr/share/doc/tridicka
[ -x "$installed" ] || fail "usr/bin/tridicka missing or not executable"

# md5sums in the control archive covers every file, and every sum holds.
dpkg-deb -e "$deb" "$scratch/control"
[ -f "$scratch/control/md5sums" ] || fail "no md5sums in the control archive"
[ "$(awk '{ print "./" $2 }' "$scratch/control/md5sums" | sort)" = "$(awk '{ print $3 }' <<<"$expected_listing" | sort)" ] ||
  fail "md5sums does not list the package's files: $(cat "$scratch/control/md5sums")"
(cd "$root" && md5sum --quiet -c "$scratch/control/md5sums") || fail "md5sums does not match the files"

# Compressed as gzip -9n compresses the build's own copies: best compression, no
# name and no time in the header, so the same text gives the same bytes.
for pair in "tridicka.1:$manual_gz" "tridicka-publish.1:$root/usr/share/man/man1/tridicka-publish.1.gz" \
  "changelog.Debian:$doc/changelog.Debian.gz" "NEWS:$doc/NEWS.gz"; do
  built_copy=$build_dir/${pair%%:*}
  [ -f "$built_copy" ] || fail "the build folder has no ${pair%%:*}"
  gzip -9n -c "$built_copy" | cmp -s - "${pair#*:}" || fail "${pair#*:} is not gzip -9n of ${pair%%:*}"
done

# The changelog's latest entry is this version, signed by the package's maintainer.
changelog=$(gzip -dc "$doc/changelog.Debian.gz")
head -n 1 <<<"$changelog" | grep -q "^tridicka (${version}-1) [a-z-]*; urgency=[a-z]*$" ||
  fail "the changelog's first line is not the entry of ${version}-1: $(head -n 1 <<<"$changelog")"
trailer=$(grep -m 1 '^ -- ' <<<"$changelog") || fail "the changelog has no trailer line: $changelog"
[ "${trailer%%  *}" = " -- $(field Maintainer)" ] ||
  fail "the changelog is signed '${trailer%%  *}', the package's maintainer is $(field Maintainer)"
entry_date=${trailer#*  }
[ "$(LC_ALL=C date -R -d "$entry_date" 2>/dev/null)" = "$entry_date" ] ||
  fail "the changelog's date '$entry_date' is not a valid RFC 2822 date"

# The users' NEWS and the package's changelog point to each other.
grep -q 'changelog.Debian.gz' <(gzip -dc "$doc/NEWS.gz") || fail "NEWS does not point to changelog.Debian.gz"
grep -q '/usr/share/doc/tridicka/NEWS.gz' <<<"$changelog" || fail "the changelog does not point to NEWS.gz"
# The publisher is the source's script.
cmp -s "$source_dir/publish/tridicka-publish" "$root/usr/bin/tridicka-publish" ||
  fail "usr/bin/tridicka-publish is not publish/tridicka-publish"

# The copyright file in the machine-readable format, with the text of LICENSE.
copyright=$doc/copyright
[ -f "$copyright" ] || fail "usr/share/doc/tridicka/copyright missing"
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright is not in the machine-readable format: $(head -n 1 "$copyright")"
grep -qx 'Files: \*' "$copyright" || fail "copyright has no Files: * paragraph"
grep -qx 'Copyright: 2026 TRIDICKA maintainers' "$copyright" || fail "copyright lacks the holder"
[ "$(grep -c '^License: Expat$' "$copyright")" = 2 ] || fail "copyright does not name and give the Expat (MIT) license"
license_text=$(sed -n '/^License: Expat$/,$p' "$copyright" | sed -n '/^ /p' | sed -e 's/^ //' -e 's/^\.$//')
[ "$license_text" = "$(sed -n '/^Permission/,$p' "$source_dir/LICENSE")" ] ||
  fail "the license text of copyright differs from LICENSE"

# Stripped: no symbol table and no debugging sections are left.
if command -v readelf >/dev/null; then
  sections=$(readelf -S -W "$installed")
  ! grep -qE '\.symtab|\.debug_' <<<"$sections" || fail "usr/bin/tridicka is not stripped"
else
  fail "readelf is missing (apt-get install binutils)"
fi

# A build with dpkg-buildflags compiles with _FORTIFY_SOURCE beside -Werror and
# links with RELRO and immediate binding.
dpkg_flags=$(sed -n 's/^TRIDICKA_DPKG_BUILDFLAGS:BOOL=//p' "$build_dir/CMakeCache.txt")
dpkg_program=$(sed -n 's/^TRIDICKA_DPKG_BUILDFLAGS_PROGRAM:FILEPATH=//p' "$build_dir/CMakeCache.txt")
if [ "$dpkg_flags" = ON ] && [ -n "$dpkg_program" ] && [ "${dpkg_program%NOTFOUND}" = "$dpkg_program" ]; then
  main_command=$(grep '"command":.*src/main\.cpp' "$build_dir/compile_commands.json") ||
    fail "no compile command of src/main.cpp in compile_commands.json"
  grep -q -- '-D_FORTIFY_SOURCE=' <<<"$main_command" || fail "src/main.cpp is compiled without _FORTIFY_SOURCE"
  grep -q -- '-fstack-protector-strong' <<<"$main_command" || fail "src/main.cpp is compiled without the stack protector"
  if grep -q '^TRIDICKA_WERROR:BOOL=ON' "$build_dir/CMakeCache.txt"; then
    grep -q -- ' -Werror ' <<<"$main_command" || fail "src/main.cpp is compiled without -Werror"
  fi
  readelf -l -W "$installed" | grep -q GNU_RELRO || fail "usr/bin/tridicka has no RELRO segment"
  # Immediate binding is for the dynamic loader, which a static binary has not.
  if [ "$static" = no ]; then
    readelf -d -W "$installed" | grep -q 'BIND_NOW' || fail "usr/bin/tridicka is not linked with -z now"
  fi
fi

# lintian, when installed, finds no error and no warning.
if command -v lintian >/dev/null; then
  lintian_code=0
  lintian --fail-on error,warning --tag-display-limit 0 "$deb" >"$scratch/lintian.out" 2>"$scratch/lintian.err" ||
    lintian_code=$?
  tags=$(grep -E '^[EW]: ' "$scratch/lintian.out" || true)
  [ -z "$tags" ] || fail "lintian reports:
$tags"
  [ "$lintian_code" = 0 ] || fail "lintian exited with $lintian_code: $(cat "$scratch/lintian.out" "$scratch/lintian.err")"
  echo "lintian: no error and no warning on $(basename "$deb")"
else
  echo "SKIP: lintian is not installed (apt-get install lintian); the package was not checked with it"
fi

export LC_ALL=C.UTF-8
manual=$scratch/tridicka.1
gzip -dc "$manual_gz" >"$manual" || fail "usr/share/man/man1/tridicka.1.gz does not decompress"
warnings=$(groff -man -Tutf8 -ww -z "$manual" 2>&1)
[ -z "$warnings" ] || fail "groff warns on the manual page: $warnings"
publisher_manual=$root/usr/share/man/man1/tridicka-publish.1.gz
warnings=$(gzip -dc "$publisher_manual" | groff -man -Tutf8 -ww -z 2>&1)
[ -z "$warnings" ] || fail "groff warns on the publisher's manual page: $warnings"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS 'EXIT STATUS' EXAMPLES; do
  gzip -dc "$publisher_manual" | groff -man -Tutf8 -P-cbou 2>/dev/null | grep -qx "$section" ||
    fail "the publisher's manual page lacks section $section"
done
if command -v man >/dev/null; then
  rendered=$(MANWIDTH=80 man --warnings -l "$manual_gz" 2>"$scratch/man.err")
  [ ! -s "$scratch/man.err" ] || fail "man warns: $(cat "$scratch/man.err")"
else
  rendered=$(groff -man -Tutf8 "$manual")
fi
for section in NAME SYNOPSIS DESCRIPTION FILES 'EXIT STATUS' 'BUILD SETTINGS' ENVIRONMENT LIMITS 'COMMON MISTAKES' \
  EXAMPLES 'SEE ALSO'; do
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
  (cd "$folder" && "${emulator[@]}" "$program" "$@" >console.out) || code=$?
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

# The installed publisher, as cron runs it, finds the installed program beside
# itself (through the emulator in a cross build) and publishes the example as
# the built binary converts it.
mkdir -p "$scratch/bbs" "$scratch/ftp" "$scratch/home"
cp "$source_dir/examples/SEZNAM.TXT" "$source_dir/examples/TRIDICKA.LIB" "$source_dir/examples/NOVE.TXT" "$scratch/bbs/"
program_option=()
if [ ${#emulator[@]} -gt 0 ]; then
  printf '#!/bin/sh\nexec %s "%s" "$@"\n' "${emulator[*]}" "$installed" >"$scratch/emulated"
  chmod 755 "$scratch/emulated"
  program_option=(--program="$scratch/emulated")
fi
publish_code=0
(cd "$scratch/home" && env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME="$scratch/home" \
  "$root/usr/bin/tridicka-publish" --settle=0 "${program_option[@]}" "$scratch/bbs" "$scratch/ftp" \
  >>"$scratch/publish.log" 2>&1) || publish_code=$?
[ "$publish_code" = 0 ] || fail "the installed tridicka-publish exited with $publish_code: $(cat "$scratch/publish.log")"
same_in "$scratch/built" "$scratch/ftp" KOMPLET.TXT ANONYM.TXT NOVINKY.TXT

echo "PASS: $(basename "$deb") installs a binary that converts examples/ like the built one"
