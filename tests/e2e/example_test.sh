#!/usr/bin/env bash
# Converts the bundled example with the real binary and compares the console
# and every output byte for byte with the hand-checked expected files.
# Usage: example_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
run=$work/run
mkdir "$run" "$work/first"

# Compares ACTUAL with EXPECTED; on a difference shows the first differing
# line of both, with CR made visible.
same() {
  local actual=$1 wanted=$2 what=$3
  if [ ! -f "$actual" ]; then
    fail "$what: $(basename "$actual") was not created"
    return
  fi
  local where
  if ! where=$(cmp -- "$actual" "$wanted" 2>&1); then
    fail "$what differs from $wanted: $where"
    local line
    line=$(printf '%s\n' "$where" | grep -o 'line [0-9]*' | grep -o '[0-9]*')
    if [ -n "$line" ] && [[ $where != *EOF* ]]; then
      echo "  got:      $(head -n "$line" "$actual" | tail -n 1 | cat -A)"
      echo "  expected: $(head -n "$line" "$wanted" | tail -n 1 | cat -A)"
    fi
  fi
}

# The news file's third line carries today's date; the expected file holds a
# placeholder there.
news_placeholder="${news_prefix}DEN. MESIC. ROK"$'\r'
if [ "$(head -n 3 "$expected/NOVINKY.TXT" | tail -n 1)" != "$news_placeholder" ]; then
  echo "FAIL: line 3 of $expected/NOVINKY.TXT is not the date placeholder"
  exit 1
fi

# Checks the news file of a run; the date may have turned over during it.
check_news() {
  local before=$1 after=$2 what=$3
  expected_news "$before" "$work/news.expected"
  if [ "$before" != "$after" ] && [ -f "$run/NOVINKY.TXT" ] && ! cmp -s "$run/NOVINKY.TXT" "$work/news.expected"; then
    expected_news "$after" "$work/news.expected"
  fi
  same "$run/NOVINKY.TXT" "$work/news.expected" "$what: NOVINKY.TXT"
}

check_files() {  # WHAT NAME...: the folder holds exactly these files
  local what=$1
  shift
  local got wanted
  got=$(cd "$run" && LC_ALL=C ls -A --quoting-style=literal)
  wanted=$(printf '%s\n' "$@" | LC_ALL=C sort)
  [ "$got" = "$wanted" ] || fail "$what: folder holds [$(echo $got)], expected [$(echo $wanted)]"
}

check_inputs() {  # WHAT NAME...: the inputs are left as they were
  local what=$1 name
  shift
  for name in "$@"; do
    cmp -s "$run/$name" "$examples/$name" || fail "$what: input $name was changed"
  done
}

# The one warning of the example, with NOVE.TXT: a new file filed under
# another library than the listing's.
convert() {  # WHAT CONSOLE: one run of the binary in the example folder
  local what=$1 console=$2 code
  (cd "$run" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >"$work/console.out" 2>"$work/stderr.out")
  code=$?
  [ "$code" -eq 0 ] || fail "$what: exit code $code, expected 0"
  if [ "$console" = console.txt ]; then
    same "$work/stderr.out" "$expected/stderr.txt" "$what: standard error"
  else
    [ -s "$work/stderr.out" ] && fail "$what: wrote to standard error: $(head -c 200 "$work/stderr.out")"
  fi
  same "$work/console.out" "$expected/$console" "$what: console output"
  same "$run/KOMPLET.TXT" "$expected/KOMPLET.TXT" "$what: KOMPLET.TXT"
  same "$run/ANONYM.TXT" "$expected/ANONYM.TXT" "$what: ANONYM.TXT"
}

cp "$examples/SEZNAM.TXT" "$examples/TRIDICKA.LIB" "$examples/NOVE.TXT" "$run/" || exit 1

# First run: fresh folder, all three inputs.
before=$(today)
convert "first run" console.txt
after=$(today)
check_news "$before" "$after" "first run"
check_files "first run" SEZNAM.TXT TRIDICKA.LIB NOVE.TXT KOMPLET.TXT ANONYM.TXT NOVINKY.TXT
check_inputs "first run" SEZNAM.TXT TRIDICKA.LIB NOVE.TXT
for name in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do
  [ -f "$run/$name" ] && cp "$run/$name" "$work/first/"
done

# Second run over the outputs of the first: they are rewritten, not appended to.
before=$(today)
convert "second run" console.txt
after=$(today)
if [ "$before" = "$after" ] && [ -f "$work/first/NOVINKY.TXT" ]; then
  same "$run/NOVINKY.TXT" "$work/first/NOVINKY.TXT" "second run: NOVINKY.TXT against the first run"
fi
check_news "$before" "$after" "second run"
for name in KOMPLET.TXT ANONYM.TXT; do
  [ -f "$work/first/$name" ] && same "$run/$name" "$work/first/$name" "second run: $name against the first run"
done
check_files "second run" SEZNAM.TXT TRIDICKA.LIB NOVE.TXT KOMPLET.TXT ANONYM.TXT NOVINKY.TXT

# The date is the local one: east and west of UTC as far as time zones go, one
# of them is another day than UTC at any hour. A run that midnight passed is
# made again.
utc=$(TZ=UTC0 today)
differs=
for zone in XYZ-14 XYZ+12; do
  for _ in 1 2 3; do
    before=$(TZ=$zone today)
    TZ=$zone convert "run in time zone $zone" console.txt
    after=$(TZ=$zone today)
    [ "$before" != "$after" ] || break
  done
  check_news "$before" "$after" "run in time zone $zone"
  [ "$before" = "$utc" ] || differs=$zone
done
[ -n "$differs" ] || fail "neither time zone gave another date than UTC ($utc): the runs prove nothing"

# Without NOVE.TXT the listings stay the same and the old news file is left alone.
rm -f "$run/NOVE.TXT"
cp "$run/NOVINKY.TXT" "$work/news.old" 2>/dev/null || printf 'stare novinky\r\n' >"$work/news.old"
cp "$work/news.old" "$run/NOVINKY.TXT"
convert "run without NOVE.TXT" console_no_news.txt
same "$run/NOVINKY.TXT" "$work/news.old" "run without NOVE.TXT: the earlier NOVINKY.TXT"
check_files "run without NOVE.TXT" SEZNAM.TXT TRIDICKA.LIB KOMPLET.TXT ANONYM.TXT NOVINKY.TXT
check_inputs "run without NOVE.TXT" SEZNAM.TXT TRIDICKA.LIB

finish example_test
