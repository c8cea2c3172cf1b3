# Sourced by the end-to-end tests, with their arguments BINARY SOURCE_DIR:
# sets $binary (absolute), $examples, $expected and a scratch folder $work that
# goes at exit, and counts failed checks for finish.
if [ $# -ne 2 ]; then
  echo "usage: $0 BINARY SOURCE_DIR"
  exit 2
fi
binary=$1
case $binary in
  /*) ;;
  *) binary=$PWD/$binary ;;
esac
examples=$2/examples
expected=$2/tests/e2e/expected
if [ ! -x "$binary" ]; then
  echo "FAIL: $binary is not an executable"
  exit 1
fi

work=$(mktemp -d) || exit 1
chmod 755 "$work"
# Processes a test starts in the background go with it, however it ends:
# each pid in $background that is still this shell's child (a pid is reused
# once its process has gone).
background=()
end_background() {
  local p
  for p in "${background[@]}"; do
    [ "$(sed 's/.*) //' "/proc/$p/stat" 2>/dev/null | cut -d ' ' -f 2)" != $$ ] || kill "$p" 2>/dev/null
  done
}
trap 'end_background; chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

# A cross build's binary runs under the emulator that CTest names in
# TRIDICKA_EMULATOR (its words joined by blanks): $binary is then a script
# that starts it there, so every run below goes through it. $running is what
# /proc/PID/exe shows once the run has started; $program stays the build's
# binary itself.
program=$binary
running=$(readlink -f "$binary")
emulator=()
if [ -n "${TRIDICKA_EMULATOR:-}" ]; then
  read -ra emulator <<<"$TRIDICKA_EMULATOR"
  running=$(readlink -f "$(command -v "${emulator[0]}")") || { echo "FAIL: no emulator ${emulator[0]}"; exit 1; }
  mkdir "$work/emulated"
  {
    echo '#!/bin/sh'
    printf 'exec'
    printf " '%s'" "${emulator[@]}" "$binary"
    printf ' "$@"\n'
  } >"$work/emulated/tridicka"
  chmod 755 "$work/emulated/tridicka"
  binary=$work/emulated/tridicka
fi

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The example's expected NOVINKY.TXT with DATE on its third line and, when
# CTest passes them, the addresses this build writes on lines 6 and 7.
news_prefix='predkladame Vam seznam novinek FTP Orvanixu ze dne '
today() { date '+%-d. %-m. %Y'; }
expected_news() {  # DATE TARGET
  {
    head -n 2 "$expected/NOVINKY.TXT"
    printf '%s%s\r\n' "$news_prefix" "$1"
    if [ -n "${TRIDICKA_WEB_ADDRESS:-}" ]; then
      sed -n 4,5p "$expected/NOVINKY.TXT"
      printf '%s\r\n%s\r\n' "$TRIDICKA_WEB_ADDRESS" "$TRIDICKA_FTP_ADDRESS"
      tail -n +8 "$expected/NOVINKY.TXT"
    else
      tail -n +4 "$expected/NOVINKY.TXT"
    fi
  } >"$2"
}

# Each argument as a line of DOS text.
crlf() {
  local line
  for line in "$@"; do printf '%s\r\n' "$line"; done
}

# Console lines 1 to N of a run that reaches its end; FOUND (found or
# notfound) tells which line 3 it prints.
console_lines() {
  local n=$1 found=$2 i
  local lines=("" "Prevadim:" "  - soubor NOVE.TXT nalezen, vytvarim si seznam novych souboru."
    "  - ze zdrojoveho souboru si vytvarim seznam vsech knihoven" "  - serazuji seznam knihoven podle abecedy"
    "  - vytvarim si seznam volnych knihoven ze souboru TRIDICKA.LIB" "  - vytvarim cilove soubory" "Hotovo!" "")
  [ "$found" = found ] || lines[2]="  - soubor NOVE.TXT nenalezen."
  for ((i = 0; i < n; i++)); do printf '%s\r\n' "${lines[$i]}"; done
}

# The test's last line: exit 1 when any check failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$1: $failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}

# Waits up to 10 s until $pid is the binary (or its emulator), not the shell
# before its exec, and, with "blocked", until it sleeps in a call, or has
# ended: a loaded machine may take longer than any fixed delay to get there.
reached() {
  local i state
  for ((i = 0; i < 200; i++)); do
    state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null)
    state=${state%% *}
    case $state in "" | Z) return 0 ;; esac
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$running" ]; then
      [ "${1:-}" != blocked ] || [ "$state" = S ] && return 0
    fi
    sleep 0.05
  done
  fail "the run did not get where the signal is meant for"
}

# True under an emulator, after saying which check it cannot give there and why.
emulated_skip() {
  [ ${#emulator[@]} -gt 0 ] || return 1
  echo "SKIP: $1 (under ${emulator[0]})"
}
