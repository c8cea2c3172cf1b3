#!/usr/bin/env bash
# The real binary's command line: the usage stop, a missing source listing,
# surplus arguments and file names with a blank in them.
# Usage: cli_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

same() {  # ACTUAL EXPECTED WHAT
  local where
  if [ ! -f "$1" ]; then
    fail "$3: $(basename "$1") was not created"
  elif ! where=$(cmp -- "$1" "$2" 2>&1); then
    fail "$3 differs from $(basename "$2"): $where"
  fi
}

# A fresh folder named CASE holding the given example inputs.
folder() {  # CASE NAME...
  dir=$work/$1
  shift
  mkdir "$dir" || exit 1
  local name
  for name in "$@"; do
    cp "$examples/$name" "$dir/" || exit 1
  done
}

# Runs the binary in $dir with the given arguments; sets $code, leaves the
# console in $work/console.out and standard error in $work/stderr.out.
tridicka() {
  (cd "$dir" && "$binary" "$@" >"$work/console.out" 2>"$work/stderr.out")
  code=$?
}

# Standard error holds exactly TEXT (a line); without TEXT, nothing.
expect_stderr() {
  if [ $# -eq 0 ]; then
    [ ! -s "$work/stderr.out" ] || fail "$case: wrote to standard error: $(head -c 200 "$work/stderr.out")"
  else
    [ "$(cat "$work/stderr.out")" = "$1" ] || fail "$case: standard error is [$(cat "$work/stderr.out")], expected [$1]"
  fi
}

expect_code() {
  [ "$code" -eq "$1" ] || fail "$case: exit code $code, expected $1"
}

# The folder holds exactly the given files.
expect_files() {  # NAME...
  local got wanted
  got=$(cd "$dir" && LC_ALL=C ls -A --quoting-style=literal)
  wanted=$(printf '%s\n' "$@" | LC_ALL=C sort)
  [ "$got" = "$wanted" ] || fail "$case: folder holds [$(echo $got)], expected [$(echo $wanted)]"
}


# Fewer than three arguments: the usage text and exit code 2, nothing opened
# or created although every input is at hand.
version=$(sed -n 's/^project(tridicka VERSION \([0-9.]*\).*/\1/p' "$2/CMakeLists.txt")
usage_args=(
  ""
  "SEZNAM.TXT"
  "SEZNAM.TXT KOMPLET.TXT"
)
n=0
for args in "${usage_args[@]}"; do
  n=$((n + 1))
  case="usage with [${args}]"
  folder "usage$n" SEZNAM.TXT TRIDICKA.LIB NOVE.TXT
  # Split on purpose: one word per argument.
  tridicka $args
  expect_code 2
  expect_stderr "tridicka: tridicka $version; podrobny navod: man tridicka"
  same "$work/console.out" "$expected/usage.txt" "$case: console output"
  expect_files SEZNAM.TXT TRIDICKA.LIB NOVE.TXT
done

# A missing source listing: progress lines 1 to 4, the fatal error report for
# error 2, exit code 2, and no output created.
for news in with without; do
  case="missing source listing, $news NOVE.TXT"
  if [ "$news" = with ]; then
    folder "missing_$news" TRIDICKA.LIB NOVE.TXT
    console=console.txt
  else
    folder "missing_$news" TRIDICKA.LIB
    console=console_no_news.txt
  fi
  tridicka CHYBI.TXT KOMPLET.TXT ANONYM.TXT
  expect_code 2
  expect_stderr "tridicka: CHYBI.TXT: nelze otevrit pro cteni: soubor neexistuje (chyba 002)
tridicka: CHYBI.TXT: hledan ve slozce $(cd "$dir" && pwd -P), kde neni ani v jine velikosti pismen
tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)"
  location=$(grep -aoE 'Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}' "$work/console.out" | grep -oE '[0-9A-F]{4}:[0-9A-F]{4}$')
  if [ -z "$location" ]; then
    fail "$case: no line \"Runtime error 002 at XXXX:XXXX.\" in the console output:"
    cat -A "$work/console.out"
  else
    {
      head -n 4 "$expected/$console"
      printf 'Runtime error 002 at %s.\r\n' "$location"
    } >"$work/console.expected"
    same "$work/console.out" "$work/console.expected" "$case: console output"
  fi
  if [ "$news" = with ]; then
    expect_files TRIDICKA.LIB NOVE.TXT
  else
    expect_files TRIDICKA.LIB
  fi
done

# A fourth argument is not used: the run is the one with three, and standard
# error names it.
case="four arguments"
folder four SEZNAM.TXT TRIDICKA.LIB NOVE.TXT
before=$(today)
tridicka SEZNAM.TXT KOMPLET.TXT ANONYM.TXT NAVIC.TXT
after=$(today)
expect_code 0
expect_stderr "tridicka: varovani [argumenty]: pouzivaji se jen tri argumenty, 1x dalsi se nepouziva: 'NAVIC.TXT'; nazev s mezerou dejte do uvozovek, prevod pouziva prvni tri
$(cat "$expected/stderr.txt")"
same "$work/console.out" "$expected/console.txt" "$case: console output"
same "$dir/KOMPLET.TXT" "$expected/KOMPLET.TXT" "$case: KOMPLET.TXT"
same "$dir/ANONYM.TXT" "$expected/ANONYM.TXT" "$case: ANONYM.TXT"
expected_news "$before" "$work/news.expected"
if [ "$before" != "$after" ] && ! cmp -s "$dir/NOVINKY.TXT" "$work/news.expected"; then
  expected_news "$after" "$work/news.expected"
fi
same "$dir/NOVINKY.TXT" "$work/news.expected" "$case: NOVINKY.TXT"
expect_files SEZNAM.TXT TRIDICKA.LIB NOVE.TXT KOMPLET.TXT ANONYM.TXT NOVINKY.TXT

# An argument with a blank in it names one file.
case="names with a blank"
folder blank TRIDICKA.LIB
cp "$examples/SEZNAM.TXT" "$dir/my listing.txt" || exit 1
tridicka "my listing.txt" "komplet out.txt" "anonym out.txt"
expect_code 0
expect_stderr
same "$work/console.out" "$expected/console_no_news.txt" "$case: console output"
same "$dir/komplet out.txt" "$expected/KOMPLET.TXT" "$case: complete listing"
same "$dir/anonym out.txt" "$expected/ANONYM.TXT" "$case: anonymous listing"
expect_files TRIDICKA.LIB "my listing.txt" "komplet out.txt" "anonym out.txt"

finish cli_test
