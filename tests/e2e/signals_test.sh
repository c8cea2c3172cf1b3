#!/usr/bin/env bash
# Signals and limits on the real binary: the keyboard interrupt wherever the
# run waits or works (a blocked opening, a blocked read, a line of gigabytes),
# SIGTERM while an output FIFO is opened or written, the closing line after an
# interrupt on a terminal, an interrupt that the run was started to ignore, a
# file size limit and a small stack. Each must end the run in its defined way.
# Usage: signals_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"



fresh() {
  local dir
  dir=$(mktemp -d "$work/run.XXXXXX") || exit 1
  crlf "Orvanix BBS - seznam souboru" "============" \
    "DOOM19S.ZIP  GAMES    01/97  2.3M Doom 1.9 shareware" \
    "ARJ241.EXE   UTIL     01/97  245k Archivator ARJ 2.41" >"$dir/SEZNAM.TXT"
  crlf games >"$dir/TRIDICKA.LIB"
  echo "$dir"
}

# Starts the binary in DIR in the background with ARGS; $pid, console in $work/out.
start() {
  local dir=$1
  shift
  (cd "$dir" && exec "$binary" "$@") >"$work/out" 2>"$work/err" &
  pid=$!
  background+=("$pid")
}

# Waits up to SECONDS for $pid to end; sets $rc, or fails and kills it.
rc=0
ended_within() {
  local what=$1 seconds=$2 i
  for ((i = 0; i < seconds * 20; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      rc=$?
      return 0
    fi
    sleep 0.05
  done
  fail "$what: still running ${seconds} s after the signal"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rc=-1
  return 1
}

# The run ended by the interrupt (or with CODE) after exactly console lines 1
# to N, no report.
expect_interrupted() {
  local what=$1 n=$2 found=$3 code=${4:-255}
  [ "$rc" -eq "$code" ] || fail "$what: exit code $rc, expected $code"
  cmp -s "$work/out" <(console_lines "$n" "$found") ||
    fail "$what: the console is not lines 1 to $n: $(cat -A "$work/out")"
}

# --- The interrupt where the run waits --------------------------------------

# NOVE.TXT a FIFO whose writer stays open and writes nothing: the run blocks
# in a read of the new-files list.
dir=$(fresh)
mkfifo "$dir/NOVE.TXT"
# Its opening waits for a reader: bounded, for a run that never opens it.
timeout 60 sh -c 'exec sleep 60 >"$1"' sh "$dir/NOVE.TXT" &
writer=$!
background+=("$writer")
start "$dir" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
reached blocked
sleep 0.1
kill -INT "$pid"
ended_within "interrupt during a blocked read" 5 && expect_interrupted "interrupt during a blocked read" 3 found
kill "$writer" 2>/dev/null
wait "$writer" 2>/dev/null

# NOVE.TXT a FIFO without a writer: the opening itself blocks, and the run
# ends before it says whether NOVE.TXT was found.
dir=$(fresh)
mkfifo "$dir/NOVE.TXT"
start "$dir" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
reached blocked
sleep 0.1
kill -INT "$pid"
ended_within "interrupt during a blocked opening" 5 && expect_interrupted "interrupt during a blocked opening" 2 found
[ ! -e "$dir/KOMPLET.TXT" ] || fail "interrupt during a blocked opening: an output was created"

# SIGTERM where an output waits: the complete listing a FIFO that nobody
# opens, so its opening blocks; or one whose reader reads nothing, so a write
# blocks once the pipe is full. (SIGTERM, as a job of a script may have SIGINT
# ignored, which the run keeps.)
for how in opening writing; do
  what="SIGTERM while $how an output FIFO"
  dir=$(fresh)
  awk 'BEGIN { printf "Hlavicka\r\n============\r\n"
    for (i = 0; i < 3000; i++) printf "F%011d GAMES    01/97   1k Popis souboru cislo %d\r\n", i, i }' >"$dir/SEZNAM.TXT"
  mkfifo "$dir/KOMPLET.TXT"
  # Held open for reading and writing: the run's opening does not wait.
  [ "$how" = opening ] || exec 5<>"$dir/KOMPLET.TXT"
  (cd "$dir" && exec "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT 5<&-) >"$work/out" 2>"$work/err" &
  pid=$!
  background+=("$pid")
  reached blocked
  kill -TERM "$pid"
  ended_within "$what" 10 && expect_interrupted "$what" 7 notfound 143
  [ "$how" = opening ] || exec 5<&-
done

# On a terminal, Ctrl-C there: the closing line on standard error starts a
# line of its own, not after the echoed "^C"; standard output is untouched.
if ! command -v script >/dev/null; then
  echo "SKIP: an interrupt on a terminal: no script(1) to give the run one"
elif emulated_skip "an interrupt on a terminal: the pid written is the emulator's shell"; then
  :
else
  dir=$(fresh)
  mkfifo "$dir/NOVE.TXT" "$work/keys"
  (cd "$dir" && exec script -qec "sh -c 'echo \$\$ >pid; exec \"\$0\" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >out' '$binary'" \
    typescript <"$work/keys" >/dev/null 2>&1) &
  terminal=$!
  background+=("$terminal")
  exec 3>"$work/keys"
  for ((i = 0; i < 200; i++)); do
    [ -s "$dir/pid" ] && break
    sleep 0.05
  done
  pid=$(cat "$dir/pid")
  reached blocked
  printf '\003' >&3  # the terminal's interrupt character
  exec 3>&-
  wait "$terminal"
  [[ $(cat "$dir/typescript") == *$'^C\r\ntridicka: beh prerusen; nedokoncene vystupy: zadne'* ]] ||
    fail "an interrupt on a terminal: the closing line does not start a line: $(cat -A "$dir/typescript")"
  cmp -s "$dir/out" <(console_lines 2 found) ||
    fail "an interrupt on a terminal: the console is not lines 1 and 2: $(cat -A "$dir/out")"
fi

# --- The interrupt where the run works --------------------------------------

# A source listing of one line of 64 GiB (sparse, no CR): the interrupt ends
# the run while the rest of that line is passed over.
dir=$(fresh)
if truncate -s 64G "$dir/VELKY.TXT" 2>/dev/null; then
  start "$dir" VELKY.TXT KOMPLET.TXT ANONYM.TXT
  reached
  sleep 0.5
  kill -INT "$pid"
  ended_within "interrupt inside a long line" 3 && expect_interrupted "interrupt inside a long line" 4 notfound
  rm -f "$dir/VELKY.TXT"
else
  echo "SKIP: the temporary folder takes no sparse file of 64 GiB"
fi

# Started with the interrupt ignored (a background job), the run keeps it
# ignored: a run blocked in opening a FIFO without a writer stays there.
dir=$(fresh)
mkfifo "$dir/NOVE.TXT"
(cd "$dir" && trap '' INT && exec "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT) >"$work/out" 2>&1 &
pid=$!
reached blocked
sleep 0.1
kill -INT "$pid"
sleep 0.5
if kill -0 "$pid" 2>/dev/null; then
  echo "an ignored interrupt stays ignored"
else
  wait "$pid"
  fail "an ignored interrupt: the run ended on it with $?"
fi
kill -KILL "$pid" 2>/dev/null
wait "$pid" 2>/dev/null

# --- Limits -----------------------------------------------------------------

# A file size limit is a full disk for the run (101), not a death by SIGXFSZ.
dir=$(fresh)
awk 'BEGIN { printf "Hlavicka\r\n============\r\n"
  for (i = 0; i < 200; i++) printf "F%011d GAMES    01/97   1k Popis souboru cislo %d\r\n", i, i }' >"$dir/SEZNAM.TXT"
(cd "$dir" && ulimit -f 4 && exec "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT) >"$work/out" 2>"$work/err"
rc=$?
[ "$rc" -eq 101 ] || fail "file size limit: exit code $rc, expected 101 (no death by SIGXFSZ)"
text=$(cat "$work/out"; printf x)
head_lines=$(console_lines 7 notfound; printf x)
[[ $text == "${head_lines%x}Runtime error 101 at "* ]] ||
  fail "file size limit: the console is not lines 1 to 7 and the report: $(cat -A "$work/out")"
[ "$(stat -c %s "$dir/KOMPLET.TXT")" -le 4096 ] || fail "file size limit: the complete listing is over the limit"

# The run's tables are no burden for a small stack. (A build with
# AddressSanitizer needs more stack for the sanitizer itself.)
if emulated_skip "a 16 KiB stack: the emulator itself needs more"; then
  :
elif grep -qa __asan_init "$binary"; then
  echo "SKIP: a 16 KiB stack: the binary is built with AddressSanitizer"
else
  dir=$(fresh)
  # With a small environment, as a shell's: the environment's strings lie on
  # the same 16 KiB, and a test runner's would leave the host's loader short.
  (cd "$dir" && exec env -i PATH=/usr/bin:/bin sh -c 'ulimit -s 16 && exec "$@"' sh \
    "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT) >"$work/out" 2>"$work/err"
  rc=$?
  [ "$rc" -eq 0 ] && cmp -s "$work/out" <(console_lines 9 notfound) ||
    fail "a 16 KiB stack: exit code $rc, console $(cat -A "$work/out")"
  cmp -s "$dir/KOMPLET.TXT" <(crlf "Knihovna GAMES    " "==================" "" \
    "DOOM19S.ZIP  GAMES    01/97  2.3M Doom 1.9 shareware" "" "" "Knihovna UTIL     " "==================" "" \
    "ARJ241.EXE   UTIL     01/97  245k Archivator ARJ 2.41" "" "") ||
    fail "a 16 KiB stack: the complete listing is wrong"
fi

finish signals_test
