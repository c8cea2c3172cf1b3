#!/usr/bin/env bash
# The real binary and the way its output reaches the disk: it runs on a
# 16 KiB stack; SIGTERM and SIGHUP end a run with death by that signal after
# writing out what was handed over, so every output is the start of the
# complete run's in whole 128-byte blocks; a run started with them ignored
# keeps them ignored.
# Usage: write_behind_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

console_lines=("" "Prevadim:" "  - soubor NOVE.TXT nenalezen." "  - ze zdrojoveho souboru si vytvarim seznam vsech knihoven"
  "  - serazuji seznam knihoven podle abecedy" "  - vytvarim si seznam volnych knihoven ze souboru TRIDICKA.LIB"
  "  - vytvarim cilove soubory" "Hotovo!" "")

# --- A 16 KiB stack -------------------------------------------------------------

if emulated_skip "a 16 KiB stack: the emulator itself needs more"; then
  :
elif grep -qa __asan_init "$binary"; then
  echo "SKIP: the binary is built with AddressSanitizer, which needs a larger stack"
else
  mkdir "$work/stack"
  cp "$examples/SEZNAM.TXT" "$examples/TRIDICKA.LIB" "$examples/NOVE.TXT" "$work/stack/"
  # With a small environment, as a shell's: the environment's strings lie on
  # the same 16 KiB, and a test runner's would leave the host's loader short.
  (cd "$work/stack" && exec env -i PATH=/usr/bin:/bin sh -c 'ulimit -s 16 && exec "$@"' sh \
    "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT) >"$work/stack.out" 2>&1
  rc=$?
  [ "$rc" -eq 0 ] || fail "16 KiB stack: exit code $rc: $(head -c 300 "$work/stack.out")"
  cmp -s "$work/stack/KOMPLET.TXT" "$expected/KOMPLET.TXT" || fail "16 KiB stack: KOMPLET.TXT differs"
  cmp -s "$work/stack/ANONYM.TXT" "$expected/ANONYM.TXT" || fail "16 KiB stack: ANONYM.TXT differs"
fi

# --- Signals that end the run ---------------------------------------------------

# A listing of 250 libraries, read once per library, so that the run lasts;
# the complete run's outputs to compare with.
mkdir "$work/whole"
# (Fewer lines under AddressSanitizer, which makes the run far slower.)
listing_lines=120000
grep -qa __asan_init "$binary" && listing_lines=30000
awk -v n="$listing_lines" 'BEGIN {
  printf "Hlavicka\r\n============\r\n"
  for (i = 0; i < n; i++) printf "F%011d L%07d  01/97   1k Popis souboru cislo %d\r\n", i, i % 250, i
}' >"$work/whole/VELKY.TXT"
printf 'L0000002\r\nL0000004\r\n' >"$work/whole/TRIDICKA.LIB"
start=$(date +%s%N)
(cd "$work/whole" && exec "$binary" VELKY.TXT KOMPLET.TXT ANONYM.TXT) >"$work/whole/console" 2>&1
rc=$?
seconds=$((($(date +%s%N) - start) / 1000000))
[ "$rc" -eq 0 ] || fail "the complete run: exit code $rc"
echo "the complete run takes ${seconds} ms"

# FILE is the first bytes of WHOLE.
is_start_of() {
  local size
  size=$(stat -c %s "$1")
  cmp -s -n "$size" "$1" "$2"
}

# Runs the listing in a fresh folder and sends SIGNAL after DELAY seconds;
# prints the exit status and leaves the folder in $dir.
dir=
run_cut() {
  local signal=$1 delay=$2 setup=$3
  dir=$(mktemp -d "$work/cut.XXXXXX")
  cp "$work/whole/VELKY.TXT" "$work/whole/TRIDICKA.LIB" "$dir/"
  (cd "$dir" && eval "$setup" && exec "$binary" VELKY.TXT KOMPLET.TXT ANONYM.TXT) >"$dir/console" 2>&1 &
  local pid=$!
  sleep "$delay"
  kill -s "$signal" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

# Checks how a run cut by SIGNAL after DELAY seconds ends: CODE is the shell's
# status for death by SIGNAL, or 0 where it is ignored. A run that finished
# before the signal (a busy machine) is tried again with half the delay.
cut_by() {
  local signal=$1 delay=$2 code=$3 setup=${4:-} rc
  for _ in 1 2 3 4 5; do
    run_cut "$signal" "$delay" "$setup"
    rc=$?
    [ "$code" -ne 0 ] && [ "$rc" -eq 0 ] || break
    rm -rf "$dir"
    delay=$(awk -v d="$delay" 'BEGIN { printf "%.3f", d / 2 }')
  done
  local what="SIG$signal after ${delay} s${setup:+ ($setup)}"
  [ "$rc" -eq "$code" ] || fail "$what: exit status $rc, expected $code"
  local text want="" i trace="" unfinished=""
  text=$(cat "$dir/console"; printf x)
  # A run the signal cut ends with its trace: the outputs left unfinished,
  # which depend on where the signal came (the first still being written, or
  # only the second while the closing flushes it).
  if [ "$code" -ne 0 ]; then
    trace=$(tail -n 1 "$dir/console")
    case $trace in
      "tridicka: beh prerusen; nedokoncene vystupy: zadne")
        [ ! -e "$dir/KOMPLET.TXT" ] || fail "$what: the trace names no output, but KOMPLET.TXT was created: $trace" ;;
      "tridicka: beh prerusen; nedokoncene vystupy: "*) unfinished=${trace#*: beh prerusen; nedokoncene vystupy: } ;;
      *) fail "$what: the log does not end with the trace: $(tail -c 300 "$dir/console" | cat -A)" ;;
    esac
    text=$(head -n -1 "$dir/console"; printf x)
  fi
  for ((i = 0; i <= ${#console_lines[@]}; i++)); do
    [ "$text" = "${want}x" ] && break
    [ "$i" -lt ${#console_lines[@]} ] && want+="${console_lines[$i]}"$'\r\n'
  done
  [ "$i" -le ${#console_lines[@]} ] || fail "$what: the console is not whole lines of the run's: $(cat -A "$dir/console")"
  local name
  for name in KOMPLET.TXT ANONYM.TXT; do
    [ -f "$dir/$name" ] || continue
    is_start_of "$dir/$name" "$work/whole/$name" || fail "$what: $name is not the start of the complete run's"
    case ", $unfinished," in
      *", $name,"*)
        [ $(($(stat -c %s "$dir/$name") % 128)) -eq 0 ] || fail "$what: $name holds no whole number of 128-byte blocks" ;;
      *) cmp -s "$dir/$name" "$work/whole/$name" || fail "$what: $name is not the complete run's, and the trace calls it finished" ;;
    esac
  done
  echo "$what: exit status $rc, console line $i, KOMPLET.TXT $(stat -c %s "$dir/KOMPLET.TXT" 2>/dev/null || echo -) bytes"
  rm -rf "$dir"
}

half=$(awk -v ms="$seconds" 'BEGIN { printf "%.2f", ms / 2000 }')
quarter=$(awk -v ms="$seconds" 'BEGIN { printf "%.2f", ms / 4000 }')
cut_by TERM "$half" 143
cut_by HUP "$quarter" 129
cut_by TERM "$quarter" 143
# Started with them ignored (nohup, a background job): they stay ignored.
cut_by TERM "$quarter" 0 "trap '' TERM"
cut_by HUP "$quarter" 0 "trap '' HUP"

finish write_behind_test
