#!/usr/bin/env bash
# Holds the operator's documentation to the program and to itself: the README
# and the manual page list the same exit codes in the same order, and the cron
# recipe that both give is the same script and publishes only after exit 0.
# Usage: docs_test.sh BINARY SOURCE_DIR
set -u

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

# --- The cron recipe --------------------------------------------------------

recipe=$work/tridicka-publish
# README: the sh block that starts with #!/bin/sh.
awk '/^```sh$/ { block = 1; line = 0; next } /^```$/ { block = 0 }
  block { line++; if (line == 1 && $0 != "#!/bin/sh") block = 0; else print }' "$readme" >"$recipe"
# Manual: from #!/bin/sh to the end of its display, with roff's escapes undone.
awk '/^#!\/bin\/sh$/ { inside = 1 } inside && /^\.fi$/ { exit } inside' "$manual" |
  sed -e 's/\\-/-/g' -e "s/\\\\(aq/'/g" -e 's/\\(rs/\\/g' -e 's/\\&//g' >"$work/recipe-from-manual"
if [ ! -s "$recipe" ]; then
  fail "README.md has no sh block starting with #!/bin/sh"
elif ! diff_out=$(diff "$recipe" "$work/recipe-from-manual"); then
  fail "the cron recipe of README.md and of doc/tridicka.1.in differ:
$diff_out"
fi

if [ -s "$recipe" ]; then
  sh -n "$recipe" || fail "the recipe is no valid sh script"

  # tridicka on PATH is the binary under test; scratch folders go to our own TMPDIR.
  mkdir -p "$work/bin" "$work/tmp" "$work/export" "$work/pub" "$work/direct" "$work/elsewhere"
  ln -s "$binary" "$work/bin/tridicka"
  cp "$examples/SEZNAM.TXT" "$examples/TRIDICKA.LIB" "$examples/NOVE.TXT" "$work/export/"
  cp "$examples/SEZNAM.TXT" "$examples/TRIDICKA.LIB" "$examples/NOVE.TXT" "$work/direct/"
  (cd "$work/direct" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >/dev/null) ||
    fail "the example does not convert"
  for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do printf 'published before\r\n' >"$work/pub/$file"; done

  publish() {  # SRC DEST: runs the recipe from another folder; sets $status
    status=0
    (cd "$work/elsewhere" && PATH="$work/bin:$PATH" TMPDIR="$work/tmp" sh "$recipe" "$@" \
      >"$work/publish.out" 2>"$work/publish.err") || status=$?
  }
  left_behind() {
    [ -z "$(ls -A "$work/tmp")" ] || fail "$1: the scratch folder stays: $(ls -A "$work/tmp")"
    local stray
    stray=$(find "$work/pub" -mindepth 1 ! -name '[A-Z]*.TXT')
    [ -z "$stray" ] || fail "$1: temporary files stay in DEST: $stray"
  }

  # A good export: all three outputs are published, equal to a direct run's.
  publish "$work/export" "$work/pub"
  [ "$status" = 0 ] || fail "good export: the recipe exited with $status: $(cat "$work/publish.err")"
  for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do
    cmp -s "$work/direct/$file" "$work/pub/$file" || fail "good export: the published $file is not the run's"
  done
  [ ! -e "$work/export/KOMPLET.TXT" ] || fail "good export: the run wrote into SRC"
  cmp -s "$examples/SEZNAM.TXT" "$work/export/SEZNAM.TXT" || fail "good export: SRC/SEZNAM.TXT changed"
  left_behind "good export"

  # A failing run (a listing with Linux line ends: exit 200) publishes nothing.
  for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do printf 'published before\r\n' >"$work/pub/$file"; done
  tr -d '\r' <"$examples/SEZNAM.TXT" >"$work/export/SEZNAM.TXT"
  publish "$work/export" "$work/pub"
  [ "$status" = 200 ] || fail "failing export: the recipe exited with $status, not the run's 200"
  grep -q 'Chyba: zdrojovy soubor nema oddelovaci radek' "$work/publish.err" ||
    fail "failing export: the run's console is not on stderr: $(cat "$work/publish.err")"
  for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do
    [ "$(cat "$work/pub/$file")" = $'published before\r' ] || fail "failing export: $file was replaced"
  done
  left_behind "failing export"

  # Without NOVE.TXT the listings are published and the earlier NOVINKY.TXT stays.
  cp "$examples/SEZNAM.TXT" "$work/export/SEZNAM.TXT"
  rm "$work/export/NOVE.TXT"
  publish "$work/export" "$work/pub"
  [ "$status" = 0 ] || fail "export without NOVE.TXT: the recipe exited with $status"
  cmp -s "$work/direct/KOMPLET.TXT" "$work/pub/KOMPLET.TXT" || fail "export without NOVE.TXT: KOMPLET.TXT not published"
  [ "$(cat "$work/pub/NOVINKY.TXT")" = $'published before\r' ] || fail "export without NOVE.TXT: NOVINKY.TXT was replaced"
  left_behind "export without NOVE.TXT"

  # A wrong call is refused with the usage line.
  publish "$work/export"
  [ "$status" = 2 ] || fail "one argument: the recipe exited with $status, not 2"
fi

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
