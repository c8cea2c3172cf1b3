#!/usr/bin/env bash
# Faults on the real binary: outputs that cannot be created, a full device,
# inputs that are missing or are directories, outputs that name an input or
# each other, a closed standard output or pipe, the keyboard interrupt, and
# files the user may not read or write. Each must end in its defined way.
# Usage: faults_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"



# A fresh folder with the three inputs; prints its path.
fresh() {
  local dir
  dir=$(mktemp -d "$work/run.XXXXXX") || exit 1
  chmod 755 "$dir"
  crlf "Orvanix BBS - seznam souboru" "============================================" \
    "DOOM19S.ZIP  GAMES    01/97  2.3M Doom 1.9 shareware" \
    "                                 Potrebuje 4 MB pameti" \
    "ARJ241.EXE   UTIL     01/97  245k Archivator ARJ 2.41" \
    "SACHY.ZIP    GAMES    02/97   51k Sachy proti pocitaci" >"$dir/SEZNAM.TXT"
  crlf games >"$dir/TRIDICKA.LIB"
  crlf 'C:\BBS\SOUBORY\GAMES\SACHY.ZIP' >"$dir/NOVE.TXT"
  echo "$dir"
}

# Runs the binary in DIR with ARGS; standard output goes to $work/out and the
# exit code to $rc.
rc=0
run_in() {
  local dir=$1
  shift
  (cd "$dir" && "$binary" "$@") >"$work/out" 2>"$work/err"
  rc=$?
}

# The console of the last run, with its final line ends kept.
console() { cat "$work/out"; }

# The last run printed console lines 1 to N and then the report of CODE.
expect_report() {
  local what=$1 code=$2 n=$3 found=$4 text lines report
  [ "$rc" -eq "$code" ] || fail "$what: exit code $rc, expected $code"
  text=$(console; printf x)
  text=${text%x}
  lines=$(console_lines "$n" "$found"; printf x)
  lines=${lines%x}
  if [ "${text:0:${#lines}}" != "$lines" ]; then
    fail "$what: the console does not begin with lines 1 to $n:"
    console | cat -A | sed 's/^/  /'
    return
  fi
  report=${text:${#lines}}
  local pattern
  pattern="^Runtime error $(printf '%03d' "$code") at [0-9A-F]{4}:[0-9A-F]{4}\\."$'\r\n''$'
  [[ $report =~ $pattern ]] || fail "$what: not one report after line $n: $(printf '%s' "$report" | cat -A)"
}

# The last run ended normally after all nine console lines.
expect_success() {
  local what=$1 found=$2
  [ "$rc" -eq 0 ] || fail "$what: exit code $rc, expected 0; console: $(console | tail -n 2 | cat -A)"
  cmp -s "$work/out" <(console_lines 9 "$found") || fail "$what: the console is not the nine lines"
}

# Names, kinds, sizes, times and contents of everything in DIR.
snapshot() {
  (cd "$1" && find . -mindepth 1 -printf '%p %y %s %T@ %l\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# --- Outputs that cannot be created ---------------------------------------

dir=$(fresh)
run_in "$dir" SEZNAM.TXT CHYBI/KOMPLET.TXT ANONYM.TXT
expect_report "complete listing in a missing directory" 3 7 found
[ ! -e "$dir/CHYBI" ] && [ ! -e "$dir/ANONYM.TXT" ] || fail "missing directory: something was created"

dir=$(fresh)
mkdir "$dir/ADRESAR"
run_in "$dir" SEZNAM.TXT ADRESAR ANONYM.TXT
expect_report "a directory as the complete listing" 5 7 found
[ ! -e "$dir/ANONYM.TXT" ] || fail "a directory as the complete listing: the anonymous listing was created"

dir=$(fresh)
mkdir "$dir/ADRESAR"
run_in "$dir" SEZNAM.TXT KOMPLET.TXT ADRESAR
expect_report "a directory as the anonymous listing" 5 7 found
[ -f "$dir/KOMPLET.TXT" ] && [ ! -s "$dir/KOMPLET.TXT" ] ||
  fail "a directory as the anonymous listing: the complete listing is not there and empty"

if [ -c /dev/full ]; then
  dir=$(fresh)
  run_in "$dir" SEZNAM.TXT /dev/full ANONYM.TXT
  expect_report "/dev/full as the complete listing" 101 7 found
else
  echo "SKIP: no /dev/full"
fi

# A device that takes everything is no error.
dir=$(fresh)
run_in "$dir" SEZNAM.TXT /dev/null ANONYM.TXT
expect_success "/dev/null as the complete listing" found

# --- Inputs missing or not files ----------------------------------------------

dir=$(fresh)
run_in "$dir" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect_success "a first run" found
rm "$dir/TRIDICKA.LIB"
before=$(snapshot "$dir")
run_in "$dir" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect_report "TRIDICKA.LIB missing" 2 6 found
[ "$(snapshot "$dir")" = "$before" ] || fail "TRIDICKA.LIB missing: the listings of the earlier run changed"

dir=$(fresh)
run_in "$dir" CHYBI.TXT KOMPLET.TXT ANONYM.TXT
expect_report "source listing missing" 2 4 found
[ ! -e "$dir/KOMPLET.TXT" ] || fail "source listing missing: an output was created"

dir=$(fresh)
rm "$dir/NOVE.TXT"
mkdir "$dir/NOVE.TXT"
crlf "NOVINKY Z MINULEHO BEHU" >"$dir/NOVINKY.TXT"
run_in "$dir" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect_success "NOVE.TXT is a directory" notfound
[ "$(cat "$dir/NOVINKY.TXT")" = "NOVINKY Z MINULEHO BEHU"$'\r' ] || fail "NOVE.TXT is a directory: NOVINKY.TXT changed"

# --- Outputs that name an input or each other ---------------------------------

# CASE: a description, a setup command run in the folder, then the arguments.
overlap() {
  local what=$1 setup=$2
  shift 2
  local dir before text lines
  dir=$(fresh)
  crlf "KOMPLET Z MINULEHO BEHU" >"$dir/KOMPLET.TXT"
  crlf "NOVINKY Z MINULEHO BEHU" >"$dir/NOVINKY.TXT"
  (cd "$dir" && eval "$setup")
  before=$(snapshot "$dir")
  run_in "$dir" "$@"
  if [ "$rc" -ne 204 ]; then
    fail "$what: exit code $rc, expected 204; the run went on and wrote into the same file twice"
    return
  fi
  text=$(console)
  lines=$(console_lines 7 found; printf x)
  [[ $text == "${lines%x}Chyba: "* ]] || fail "$what: the console is not lines 1 to 7 and a 'Chyba:' line: $(console | cat -A)"
  [[ $text != *"Runtime error"* ]] || fail "$what: a report was printed"
  [ "$(snapshot "$dir")" = "$before" ] || fail "$what: a file was created or changed"
  grep -q '^tridicka: .* jsou jeden soubor' "$work/err" || fail "$what: standard error does not name the two files"
}
overlap "complete listing is the source listing" : SEZNAM.TXT SEZNAM.TXT ANONYM.TXT
overlap "anonymous listing is the source listing" : SEZNAM.TXT ANONYM.TXT SEZNAM.TXT
overlap "complete listing is TRIDICKA.LIB" : SEZNAM.TXT TRIDICKA.LIB ANONYM.TXT
overlap "anonymous listing is NOVE.TXT" : SEZNAM.TXT KOMPLET.TXT NOVE.TXT
overlap "complete listing is NOVINKY.TXT" : SEZNAM.TXT NOVINKY.TXT ANONYM.TXT
overlap "both listings one existing file" : SEZNAM.TXT KOMPLET.TXT KOMPLET.TXT
overlap "both listings one new file" : SEZNAM.TXT NOVY.TXT NOVY.TXT
overlap "both listings one name in a missing folder" : SEZNAM.TXT CHYBI/K.TXT CHYBI/K.TXT
overlap "source listing by another spelling" : SEZNAM.TXT ./SEZNAM.TXT ANONYM.TXT
overlap "a hard link to the source listing" "ln SEZNAM.TXT ODKAZ.TXT" SEZNAM.TXT ODKAZ.TXT ANONYM.TXT
overlap "a symbolic link to the source listing" "ln -s SEZNAM.TXT ODKAZ.TXT" SEZNAM.TXT KOMPLET.TXT ODKAZ.TXT
overlap "a hard link between the listings" "ln KOMPLET.TXT ODKAZ.TXT" SEZNAM.TXT KOMPLET.TXT ODKAZ.TXT
overlap "a symbolic link to TRIDICKA.LIB in a folder" "mkdir D && ln -s ../TRIDICKA.LIB D/T" SEZNAM.TXT D/T ANONYM.TXT
# Names of files that do not exist yet: the same file all the same.
overlap "one new file by two spellings" : SEZNAM.TXT NOVY.TXT ./NOVY.TXT
overlap "a dangling symbolic link to the other new listing" "ln -s NOVY.TXT ODKAZ.TXT" SEZNAM.TXT NOVY.TXT ODKAZ.TXT
overlap "NOVINKY.TXT not there yet, by another spelling" "rm NOVINKY.TXT" SEZNAM.TXT ./NOVINKY.TXT ANONYM.TXT
# NOVINKY.TXT is an output as well: it never names an input.
overlap "NOVINKY.TXT a symbolic link to the source" "rm NOVINKY.TXT; ln -s SEZNAM.TXT NOVINKY.TXT" \
  SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
overlap "NOVINKY.TXT a hard link to the source" "rm NOVINKY.TXT; ln SEZNAM.TXT NOVINKY.TXT" \
  SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
overlap "NOVINKY.TXT a symbolic link to TRIDICKA.LIB" "rm NOVINKY.TXT; ln -s TRIDICKA.LIB NOVINKY.TXT" \
  SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
overlap "NOVINKY.TXT a hard link to NOVE.TXT" "rm NOVINKY.TXT; ln NOVE.TXT NOVINKY.TXT" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
overlap "the source listing is NOVINKY.TXT" "cp SEZNAM.TXT NOVINKY.TXT" NOVINKY.TXT KOMPLET.TXT ANONYM.TXT
# Dangling links are followed as far as the host follows them (a longer
# chain fails to be created, as a link loop does: see guards_test.sh).
overlap "a chain of nine dangling links to the other output" \
  'for i in 1 2 3 4 5 6 7 8; do ln -s L$((i + 1)) L$i; done; ln -s NOVY.TXT L9' SEZNAM.TXT L1 NOVY.TXT
# A case-insensitive file system would create these as one file; on a
# case-sensitive one the refusal is harmless.
overlap "two new names differing in letter case" : SEZNAM.TXT novy.txt NOVY.TXT
overlap "novinky.txt while NOVINKY.TXT is not there yet" "rm NOVINKY.TXT" SEZNAM.TXT novinky.txt ANONYM.TXT

# The same on a real case-insensitive file system, where the host can mount one.
casefold_dir=
mounted=
if [ "$(id -u)" -eq 0 ]; then
  image=$work/vfat.img
  mkdir -p "$work/ci"
  if command -v mkfs.vfat >/dev/null && truncate -s 8M "$image" && mkfs.vfat "$image" >/dev/null 2>&1 &&
    mount -o loop "$image" "$work/ci" 2>/dev/null; then
    mounted=$work/ci casefold_dir=$work/ci
  elif truncate -s 16M "$image" && mkfs.ext4 -q -F -O casefold "$image" 2>/dev/null &&
    mount -o loop "$image" "$work/ci" 2>/dev/null; then
    mounted=$work/ci
    mkdir "$work/ci/d" && chattr +F "$work/ci/d" 2>/dev/null && casefold_dir=$work/ci/d
  fi
fi
if [ -n "$casefold_dir" ]; then
  src=$(fresh)
  cp "$src/SEZNAM.TXT" "$src/TRIDICKA.LIB" "$src/NOVE.TXT" "$casefold_dir/"
  for args in "SEZNAM.TXT k.txt K.TXT" "SEZNAM.TXT novinky.txt ANONYM.TXT" "SEZNAM.TXT KOMPLET.TXT seznam.txt"; do
    rm -f "$casefold_dir"/[KkAaNn][!O]*.TXT "$casefold_dir"/[kan]*.txt 2>/dev/null
    # shellcheck disable=SC2086
    run_in "$casefold_dir" $args
    [ "$rc" -eq 204 ] || fail "case-insensitive file system, '$args': exit code $rc, expected 204"
  done
  cmp -s "$src/SEZNAM.TXT" "$casefold_dir/SEZNAM.TXT" || fail "case-insensitive file system: the source listing changed"
  echo "case-insensitive file system: checked in $casefold_dir"
else
  echo "SKIP: no case-insensitive file system can be mounted here (needs root, and vfat or ext4 casefold)"
fi
[ -z "$mounted" ] || umount "$mounted"

# --- Standard output into a file of the run --------------------------------

# The console written into a file the run reads or writes would corrupt it:
# refused before the first console byte, the reason on standard error.
console_into() {
  local what=$1 redirect=$2 file=$3
  local dir before
  dir=$(fresh)
  crlf "KOMPLET Z MINULEHO BEHU" >"$dir/KOMPLET.TXT"
  before=$(md5sum <"$dir/$file")
  case $redirect in
    append) (cd "$dir" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >>"$file" 2>"$work/err") ;;
    readwrite) (cd "$dir" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT 1<>"$file" 2>"$work/err") ;;
  esac
  rc=$?
  [ "$rc" -eq 204 ] || fail "$what: exit code $rc, expected 204"
  [ "$(md5sum <"$dir/$file")" = "$before" ] || fail "$what: $file changed"
  [ ! -e "$dir/ANONYM.TXT" ] || fail "$what: an output was created"
  grep -q "^tridicka: .*$file" "$work/err" || fail "$what: standard error does not name $file"
}
console_into "standard output appended to the source listing" append SEZNAM.TXT
console_into "standard output appended to the complete listing" append KOMPLET.TXT
console_into "standard output into TRIDICKA.LIB, not cut" readwrite TRIDICKA.LIB
console_into "standard output into NOVE.TXT, not cut" readwrite NOVE.TXT
dir=$(fresh)
(cd "$dir" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >PROTOKOL.TXT)
rc=$?
[ "$rc" -eq 0 ] && cmp -s "$dir/PROTOKOL.TXT" <(console_lines 9 found) ||
  fail "standard output into a file of its own: exit code $rc, or the file is not the nine console lines"

# --- A source listing that cannot be read again -----------------------------

# Every pass reads the source listing from its start: a pipe, a FIFO or a
# device is refused after console line 4, before any output exists.
not_regular() {
  local what=$1 text
  [ "$rc" -eq 205 ] || fail "$what: exit code $rc, expected 205"
  text=$(console; printf x)
  [ "$text" = "$(console_lines 4 found; crlf "Chyba: zdrojovy soubor neni obycejny soubor, nelze ho cist opakovane."; printf x)" ] ||
    fail "$what: the console is not lines 1 to 4 and the 'Chyba:' line: $(console | cat -A)"
  [ ! -e "$dir/KOMPLET.TXT" ] && [ ! -e "$dir/ANONYM.TXT" ] || fail "$what: an output was created"
}
dir=$(fresh)
(cd "$dir" && cat SEZNAM.TXT | "$binary" /dev/stdin KOMPLET.TXT ANONYM.TXT >"$work/out")
rc=$?
not_regular "/dev/stdin from a pipe"
dir=$(fresh)
mkfifo "$dir/FIFO"
# The writer's opening waits for a reader: bounded, for a run that never opens it.
timeout 10 sh -c 'cat "$1/SEZNAM.TXT" >"$1/FIFO"' sh "$dir" 2>/dev/null &
background+=("$!")
(cd "$dir" && timeout 10 "$binary" FIFO KOMPLET.TXT ANONYM.TXT) >"$work/out" 2>"$work/err"
rc=$?
not_regular "a FIFO"
if [ -c /dev/zero ]; then
  dir=$(fresh)
  run_in "$dir" /dev/zero KOMPLET.TXT ANONYM.TXT
  not_regular "a character device"
fi

# --- Standard output appended to a log on a full disk -------------------------

# A cron job's `>>LOG` on a full file system: the console's text has no room
# after the log's end, however much room the log's own start holds, and the
# run must not end with 0.
if [ "$(id -u)" -eq 0 ] && mkdir "$work/full" && mount -t tmpfs -o size=256k tridicka-test "$work/full" 2>/dev/null; then
  dd if=/dev/zero of="$work/full/LOG" bs=4096 2>/dev/null
  before=$(md5sum <"$work/full/LOG")
  dir=$(fresh)
  (cd "$dir" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >>"$work/full/LOG" 2>"$work/err")
  rc=$?
  [ "$rc" -eq 101 ] || fail "standard output appended to a full disk: exit code $rc, expected 101"
  grep -q '^tridicka: standardni vystup: chyba pri zapisu: disk je plny' "$work/err" ||
    fail "standard output appended to a full disk: standard error is $(cat "$work/err")"
  [ "$(md5sum <"$work/full/LOG")" = "$before" ] || fail "standard output appended to a full disk: the log changed"
  umount "$work/full"
else
  echo "SKIP: standard output appended to a full disk needs root and a tmpfs mount"
fi

# --- Hard links where inode numbers do not tell ------------------------------

# A FUSE file system that makes its inode numbers up per name (unionfs-fuse,
# as most FUSE libraries do by default): a hard link shows two numbers, so an
# output that is a hard link of an input is told by its link count, size and
# times, and refused (204) with the input whole.
if [ "$(id -u)" -eq 0 ] && [ -c /dev/fuse ] && command -v unionfs-fuse >/dev/null &&
  mkdir "$work/under" "$work/fuse" && unionfs-fuse "$work/under=RW" "$work/fuse" 2>/dev/null; then
  dir=$(fresh)
  cp "$dir/SEZNAM.TXT" "$dir/TRIDICKA.LIB" "$work/under/"
  ln "$work/under/SEZNAM.TXT" "$work/under/ANONYM.TXT"
  ln "$work/under/TRIDICKA.LIB" "$work/under/KOMPLET.TXT"
  before=$(md5sum <"$work/under/SEZNAM.TXT")
  [ "$(stat -c %i "$work/fuse/SEZNAM.TXT")" != "$(stat -c %i "$work/fuse/ANONYM.TXT")" ] ||
    echo "note: this FUSE file system gives one inode number to a hard link's names"
  for outputs in "KOMPLET.TXT ANONYM.TXT" "K.TXT ANONYM.TXT" "KOMPLET.TXT A.TXT"; do
    # shellcheck disable=SC2086
    (cd "$work/fuse" && "$binary" SEZNAM.TXT $outputs >"$work/out" 2>"$work/err")
    rc=$?
    [ "$rc" -eq 204 ] || fail "FUSE hard links ($outputs): exit code $rc, expected 204"
    grep -q 'jsou jeden soubor (nebo to nelze zjistit); nic nevytvarim$' "$work/err" ||
      fail "FUSE hard links ($outputs): standard error is $(cat "$work/err")"
  done
  [ "$(md5sum <"$work/under/SEZNAM.TXT")" = "$before" ] || fail "FUSE hard links: the source listing changed"
  grep -q games "$work/under/TRIDICKA.LIB" || fail "FUSE hard links: TRIDICKA.LIB changed"
  # A file of one link with the same size and times is another file.
  rm "$work/fuse/ANONYM.TXT" "$work/fuse/KOMPLET.TXT"
  (cd "$work/fuse" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >"$work/out" 2>"$work/err")
  rc=$?
  [ "$rc" -eq 0 ] || fail "FUSE without hard links: exit code $rc, expected 0: $(cat "$work/err")"
  fusermount -u "$work/fuse" 2>/dev/null || umount "$work/fuse"
else
  echo "SKIP: hard links on a FUSE file system need root, /dev/fuse and unionfs-fuse"
fi

# --- Standard output closed, or a pipe nobody reads ---------------------------

dir=$(fresh)
before=$(snapshot "$dir")
(cd "$dir" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >&-)
rc=$?
# The console's first block fails with the host's "bad file" number, passed on.
[ "$rc" -eq 9 ] || fail "standard output closed: exit code $rc, expected 9 (EBADF passed on)"
[ "$(snapshot "$dir")" = "$before" ] || fail "standard output closed: a file was created or changed"
echo "standard output closed: exit code $rc"

# A pipe whose reader has gone: the write fails with EPIPE (32), no SIGPIPE.
pipe_rc=
for wait_for_reader in 0.3 1 3; do
  dir=$(fresh)
  (
    sleep "$wait_for_reader"
    cd "$dir" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
    echo $? >"$work/pipe_rc"
  ) | head -c0
  pipe_rc=$(cat "$work/pipe_rc")
  [ "$pipe_rc" -eq 0 ] || break  # 0: the reader was still there
done
[ "$pipe_rc" -eq 32 ] || fail "closed pipe: exit code $pipe_rc, expected 32 (EPIPE passed on, no death by SIGPIPE)"
echo "closed pipe: exit code $pipe_rc"

# --- The keyboard interrupt ---------------------------------------------------

# A listing of 250 libraries, read once per library, so the run lasts.
interrupted=
for lines in 20000 80000 320000 1280000; do
  dir=$(fresh)
  rm "$dir/NOVE.TXT"
  awk -v n="$lines" 'BEGIN {
    printf "Hlavicka\r\n============\r\n"
    for (i = 0; i < n; i++) printf "F%011d L%07d  01/97   1k Popis souboru cislo %d\r\n", i, i % 250, i
  }' >"$dir/VELKY.TXT"
  (cd "$dir" && exec "$binary" VELKY.TXT KOMPLET.TXT ANONYM.TXT) >"$work/out" &
  pid=$!
  background+=("$pid")
  reached
  sleep 0.5
  kill -INT "$pid" 2>/dev/null
  wait "$pid"
  rc=$?
  if [ "$rc" -ne 0 ]; then
    interrupted=$lines
    break
  fi
done
if [ -z "$interrupted" ]; then
  fail "keyboard interrupt: every run finished before the interrupt"
else
  [ "$rc" -eq 255 ] || fail "keyboard interrupt: exit code $rc, expected 255"
  # The text printed before the interrupt, whole lines, and no report.
  text=$(console; printf x)
  matched=
  for n in 4 5 6 7; do
    [ "$text" = "$(console_lines "$n" notfound; printf x)" ] && matched=$n
  done
  [ -n "$matched" ] || fail "keyboard interrupt: the console is not the lines printed before it: $(console | cat -A)"
  echo "keyboard interrupt: exit code $rc after console line ${matched:-?} ($interrupted source lines)"
fi

# --- Files the user may not read or write -------------------------------------

# The cases that need the permission bits to count, run by the command
# prefix in $as (empty: the current user, who is not root).
as=()
pr() {
  local dir=$1
  shift
  (cd "$dir" && "${as[@]}" "$binary" "$@") >"$work/out"
  rc=$?
}
permission_cases() {
  as=("$@")
  local dir
  dir=$(fresh)
  crlf "STARY" >"$dir/KOMPLET.TXT"
  chmod 444 "$dir/KOMPLET.TXT"
  chmod 777 "$dir"
  pr "$dir" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
  expect_report "read-only complete listing" 5 7 found
  [ "$(cat "$dir/KOMPLET.TXT")" = "STARY"$'\r' ] || fail "read-only complete listing: it changed"

  dir=$(fresh)
  mkdir "$dir/ZAMCENO"
  chmod 555 "$dir/ZAMCENO"
  chmod 777 "$dir"
  pr "$dir" SEZNAM.TXT KOMPLET.TXT ZAMCENO/ANONYM.TXT
  expect_report "anonymous listing in a read-only folder" 5 7 found

  dir=$(fresh)
  chmod 000 "$dir/SEZNAM.TXT"
  chmod 777 "$dir"
  pr "$dir" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
  expect_report "unreadable source listing" 5 4 found

  dir=$(fresh)
  chmod 000 "$dir/TRIDICKA.LIB"
  chmod 777 "$dir"
  pr "$dir" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
  expect_report "unreadable TRIDICKA.LIB" 5 6 found

  dir=$(fresh)
  chmod 000 "$dir/NOVE.TXT"
  chmod 777 "$dir"
  pr "$dir" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
  expect_success "unreadable NOVE.TXT" notfound
  [ ! -e "$dir/NOVINKY.TXT" ] || fail "unreadable NOVE.TXT: NOVINKY.TXT was created"
}

# Whether nobody can start the run: the binary, and under an emulator the
# script in front of it too (a build folder in a private temporary folder is
# out of nobody's reach).
reachable='test -x "$1" && test -x "$2"'
if [ "$(id -u)" -ne 0 ]; then
  permission_cases
elif command -v setpriv >/dev/null &&
  setpriv --reuid=nobody --regid=nogroup --clear-groups sh -c "$reachable" _ "$binary" "$program" 2>/dev/null; then
  echo "permission cases as nobody (setpriv)"
  permission_cases setpriv --reuid=nobody --regid=nogroup --clear-groups
elif command -v runuser >/dev/null && runuser -u nobody -- sh -c "$reachable" _ "$binary" "$program" 2>/dev/null; then
  echo "permission cases as nobody (runuser)"
  permission_cases runuser -u nobody --
else
  echo "SKIP: running as root and cannot drop to nobody; the permission cases need an ordinary user"
fi

finish faults_test
