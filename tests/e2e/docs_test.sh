#!/usr/bin/env bash
# Holds the operator's documentation to the program and to itself: the README
# and the manual page list the same exit codes in the same order, the crontab
# that the README and the manual pages give is one and publishes the example
# under cron's environment, and the manual's recipe for splitting a listing
# gives the listing's outputs.
# Usage: docs_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
source_dir=$2
readme=$source_dir/README.md
manual=$source_dir/doc/tridicka.1.in

# --- Exit codes -------------------------------------------------------------

# The first cell of every row of the README's "Exit codes" table.
readme_codes=$(awk '/^## Exit codes$/ { inside = 1; next } /^## / { inside = 0 }
  inside && /^\| / && !/^\|---/ { cell = $0; sub(/^\| */, "", cell); sub(/ *\|.*/, "", cell); print cell }' "$readme" |
  grep -vx 'Code')
# The tag line of every .TP entry of the manual's EXIT STATUS section.
manual_codes=$(awk '/^\.SH "?EXIT STATUS"?$/ { inside = 1; next } /^\.SH / { inside = 0 }
  inside && previous == ".TP" { tag = $0; sub(/^\.B[IR]? +/, "", tag); print tag } { previous = $0 }' "$manual")
[ -n "$readme_codes" ] || fail "no Exit codes table found in README.md"
[ -n "$manual_codes" ] || fail "no EXIT STATUS entries found in doc/tridicka.1.in"
if [ "$readme_codes" != "$manual_codes" ]; then
  fail "the exit codes of README.md and doc/tridicka.1.in differ:
$(diff <(echo "$readme_codes") <(echo "$manual_codes") | grep '^[<>]')"
fi
for code in 0 2 204 255 other; do
  grep -qx "$code" <<<"$readme_codes" || fail "README.md lists no exit code $code"
done

# --- The crontab ------------------------------------------------------------

# The crontab of the README's cron section (TZ= and the job's line), and of
# both manual pages, with roff's escapes undone.
crontab_of_readme() {
  awk '/^## Examples: publishing from cron$/ { inside = 1 } /^## Supported/ { inside = 0 }
    inside && /^```$/ { block = !block; next } inside && block && /^(TZ=|[0-9]+ [0-9]+ \* \* \* )/' "$readme"
}
crontab_of_manual() {  # PAGE
  awk '/^TZ=/ { inside = 1 } inside && /^\.fi$/ { exit } inside' "$1" | sed -e 's/\\-/-/g'
}
crontab=$(crontab_of_readme)
[ "$(wc -l <<<"$crontab")" = 2 ] || fail "README.md: no crontab of two lines (TZ= and the job): $crontab"
for page in "$manual" "$source_dir/doc/tridicka-publish.1.in"; do
  [ "$(crontab_of_manual "$page")" = "$crontab" ] ||
    fail "the crontab of $(basename "$page") differs from the README's: $(crontab_of_manual "$page")"
done

# The job's line, as cron runs it: /bin/sh -c with cron's environment, in the
# home folder, the installed publisher's path and the folders taken to the
# test's own.
job=$(tail -n 1 <<<"$crontab" | cut -d ' ' -f 6-)
zone=$(head -n 1 <<<"$crontab")
mkdir -p "$work/usr/bin" "$work/srv/bbs" "$work/srv/ftp" "$work/var/log" "$work/root" "$work/direct"
cp "$source_dir/publish/tridicka-publish" "$work/usr/bin/"
ln -s "$binary" "$work/usr/bin/tridicka"
cp "$examples/SEZNAM.TXT" "$examples/TRIDICKA.LIB" "$examples/NOVE.TXT" "$work/srv/bbs/"
cp "$examples/SEZNAM.TXT" "$examples/TRIDICKA.LIB" "$examples/NOVE.TXT" "$work/direct/"
(cd "$work/direct" && env "$zone" "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >/dev/null 2>&1) ||
  fail "the example does not convert"
job=${job//\/usr\/bin\//$work/usr/bin/}
job=${job//\/srv\//$work/srv/}
job=${job//\/var\/log\//$work/var/log/}
code=0
(cd "$work/root" && env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME="$work/root" "$zone" /bin/sh -c "$job") || code=$?
log=$work/var/log/tridicka-publish.log
[ "$code" = 0 ] || fail "the crontab's job exited with $code: $(cat "$log")"
for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do
  cmp -s "$work/direct/$file" "$work/srv/ftp/$file" || fail "the crontab's job did not publish $file"
done
grep -qE '^[0-9-]{10} [0-9:]{8} tridicka-publish: zverejneno: NOVINKY.TXT ANONYM.TXT KOMPLET.TXT$' "$log" ||
  fail "the log does not end in a dated line of the publication: $(cat "$log")"

# --- Splitting a listing by library names --------------------------------------

# The manual's recipe, run on the example: the joined parts are the listing's.
awk '/^\.SH LIMITS$/ { inside = 1 } inside && /^\.nf$/ { block = 1; next } inside && block && /^\.fi$/ { exit }
  inside && block' "$manual" | sed -e 's/^\$ \\fB//' -e 's/\\fP$//' -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" >"$work/split.sh"
grep -q 'cat K1.TXT K2.TXT' "$work/split.sh" || fail "no splitting recipe in the manual's LIMITS"
mkdir -p "$work/split"
cp "$examples/SEZNAM.TXT" "$examples/TRIDICKA.LIB" "$work/split/"
(cd "$work/split" && PATH="$work/usr/bin:$PATH" bash -e "$work/split.sh" >/dev/null 2>&1) || fail "the splitting recipe fails"
for file in KOMPLET.TXT ANONYM.TXT; do
  cmp -s "$work/direct/$file" "$work/split/$file" || fail "the split and joined $file is not the listing's"
done

# --- Warning classes --------------------------------------------------------

# The class words as the code defines them, and as the manual lists them for
# scripts: the same words.
code_classes=$(grep -o '"varovani \[[a-z0-9-]*\]: "' "$source_dir/src/text/warning_class.h" |
  sed 's/.*\[\(.*\)\].*/\1/' | sort)
manual_classes=$(awk '/^The classes:$/ { inside = 1; next } inside && /^\.RE$/ { exit }
  inside && /^\.B / { word = $0; sub(/^\.B /, "", word); gsub(/\\-/, "-", word); print word }' "$manual" | sort)
[ -n "$code_classes" ] || fail "no warning classes found in src/text/warning_class.h"
[ "$code_classes" = "$manual_classes" ] || fail "the warning classes of the code and of the manual differ:
$(diff <(echo "$code_classes") <(echo "$manual_classes") | grep '^[<>]')"
for class in $code_classes; do
  grep -qF "varovani [${class//-/\\-}]" "$manual" || fail "the manual's DIAGNOSTICS has no warning of class $class"
done

finish docs_test
