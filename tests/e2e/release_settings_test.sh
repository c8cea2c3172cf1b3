#!/usr/bin/env bash
# The addresses the manual pages name are build settings: a release
# (TRIDICKA_RELEASE=ON) refuses the placeholder maintainer, and the pages name
# the bug-report address, the maintainer's unless set apart.
# Usage: release_settings_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
source_dir=$2

# Configures the source in a scratch folder, without the tests; sets $code.
configure() {  # FOLDER SETTING...
  local folder=$1
  shift
  code=0
  cmake -S "$source_dir" -B "$folder" -G Ninja -DTRIDICKA_TESTS=OFF -DBUILD_TESTING=OFF "$@" >"$folder.log" 2>&1 || code=$?
}

configure "$work/placeholder" -DTRIDICKA_RELEASE=ON
[ "$code" != 0 ] || fail "a release with the placeholder maintainer configures"
grep -q 'TRIDICKA_RELEASE' "$work/placeholder.log" || fail "the refusal does not say why: $(cat "$work/placeholder.log")"

maintainer='Jana Novakova <jana@example.cz>'
configure "$work/named" -DTRIDICKA_RELEASE=ON "-DTRIDICKA_PACKAGE_MAINTAINER=$maintainer"
[ "$code" = 0 ] || fail "a release with a real maintainer does not configure: $(cat "$work/named.log")"
for page in tridicka.1 tridicka-publish.1; do
  grep -q '^Report bugs to Jana Novakova <jana@example.cz>' "$work/named/$page" ||
    fail "$page does not name the maintainer for bug reports: $(grep -A1 'REPORTING BUGS' "$work/named/$page")"
done

configure "$work/apart" "-DTRIDICKA_PACKAGE_MAINTAINER=$maintainer" '-DTRIDICKA_BUG_ADDRESS=<bugs@example.cz>'
[ "$code" = 0 ] || fail "a bug-report address of its own does not configure: $(cat "$work/apart.log")"
grep -q '^Report bugs to <bugs@example.cz>' "$work/apart/tridicka-publish.1" ||
  fail "the bug-report address set apart is not named: $(grep -A1 'REPORTING BUGS' "$work/apart/tridicka-publish.1")"

finish release_settings_test
