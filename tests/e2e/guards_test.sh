#!/usr/bin/env bash
# What the real binary does when something outside the run could change an
# input or an output behind its back: standard error into a file of the run,
# closed standard descriptors, names that lead to an output only once it is
# open, a listing changed between the passes, a standard error that nobody
# reads when a signal comes. Also the true reason of a name that cannot be
# created, and a NOVE.TXT that is there but cannot be read.
# Usage: guards_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

source_lines=("Orvanix BBS - seznam souboru" "============"
  "DOOM19S.ZIP  GAMES    01/97  2.3M Doom 1.9 shareware"
  "ARJ241.EXE   UTIL     01/97  245k Archivator ARJ 2.41")
stale=$'publikovano drive\r\n'

# A fresh folder in $dir: the source listing, TRIDICKA.LIB naming GAMES and
# NOVE.TXT naming DOOM19S.ZIP, and the outputs of an earlier run. With
# "warnings", TRIDICKA.LIB names a library that is not there and NOVE.TXT a
# file that is not there: one warning before the outputs exist, one after.
fresh() {
  dir=$(mktemp -d "$work/run.XXXXXX") || exit 1
  crlf "${source_lines[@]}" >"$dir/SEZNAM.TXT"
  if [ "${1:-}" = warnings ]; then
    crlf GAMES HRY >"$dir/TRIDICKA.LIB"
    crlf 'C:\BBS\GAMES\DOOM19S.ZIP' 'C:\BBS\GAMES\CHYBI.ZIP' >"$dir/NOVE.TXT"
  else
    crlf GAMES >"$dir/TRIDICKA.LIB"
    crlf 'C:\BBS\GAMES\DOOM19S.ZIP' >"$dir/NOVE.TXT"
  fi
  for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do printf '%s' "$stale" >"$dir/$file"; done
}

rc=0
# Runs the binary in $dir with ARGS after the redirections REDIRS (eval'd
# there): console into $work/out unless REDIRS say otherwise.
run() {  # REDIRS ARGS...
  local redirs=$1
  shift
  (cd "$dir" && eval 'exec "$binary" "$@" >"$work/out"' "$redirs")
  rc=$?
}

# The files of $dir equal those of folder REF (every name in REF).
same_files() {  # WHAT REF
  local file
  for file in "$2"/*; do
    cmp -s "$file" "$dir/${file##*/}" || fail "$1: ${file##*/} differs from a run whose standard error is harmless"
  done
}

# The console is lines 1 to N and then the line TAIL ("" for none, "report"
# for the fatal error report).
console_is() {  # WHAT N FOUND TAIL
  local text lines line_end=$'\r\n'
  text=$(cat "$work/out"; printf x)
  lines=$(console_lines "$2" "$3"; printf x)
  lines=${lines%x}
  case $4 in
    "") [ "$text" = "${lines}x" ] ;;
    report) [[ $text =~ ^"$lines"Runtime\ error\ [0-9]{3}\ at\ [0-9A-F]{4}:[0-9A-F]{4}\."$line_end"x$ ]] ;;
    *) [ "$text" = "$lines$4"$'\r\n'x ] ;;
  esac || fail "$1: the console is not lines 1 to $2${4:+ and $4}: $(cat -A "$work/out")"
}

# The run whose standard error is a file of its own: what every other run
# must equal.
fresh warnings
reference=$dir
run '2>"$work/reference.err"' SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
cp "$work/out" "$work/reference.out"
[ "$rc" -eq 0 ] && [ "$(grep -c varovani "$work/reference.err")" -eq 2 ] ||
  fail "the reference run: exit code $rc, standard error $(cat "$work/reference.err")"

# --- Standard error into a file of the run: no diagnostic at all -------------

while IFS='|' read -r what setup redirs; do
  fresh warnings
  (cd "$dir" && eval "$setup")
  run "$redirs" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
  [ "$rc" -eq 0 ] || fail "standard error $what: exit code $rc, expected 0"
  cmp -s "$work/out" "$work/reference.out" || fail "standard error $what: the console is $(cat -A "$work/out")"
  rm -f "$dir/ODKAZ" "$dir/ODKAZ2"
  same_files "standard error $what" "$reference"
done <<'EOF'
appended to the source listing|:|2>>SEZNAM.TXT
over the source listing's first bytes|:|2<>SEZNAM.TXT
appended to TRIDICKA.LIB|:|2>>TRIDICKA.LIB
appended to NOVE.TXT|:|2>>NOVE.TXT
into the complete listing|:|2>KOMPLET.TXT
appended to the anonymous listing|:|2>>ANONYM.TXT
into NOVINKY.TXT|:|2>NOVINKY.TXT
into a chain of links to the source listing|ln -s SEZNAM.TXT ODKAZ && ln -s ODKAZ ODKAZ2|2>>ODKAZ2
EOF

# Into any other file the diagnostics still go.
fresh warnings
run '2>"$dir/LOG.TXT"' SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
cmp -s "$dir/LOG.TXT" "$work/reference.err" || fail "standard error into another file: it holds $(cat "$dir/LOG.TXT")"

# --- Closed standard descriptors: held, and closed for the run ---------------

# Closed standard error: the warnings reach no file of the run. A closed
# standard output fails the console's first hand-over (console line 5), before
# any output exists, as it always did, and no file of the run takes its text.
closed_output="tridicka: standardni vystup: chyba pri zapisu: neplatny popisovac souboru (zavreny vystup?) (chyba 009)
tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)"
while IFS='|' read -r redirs code; do
  fresh warnings
  run "2>\"\$work/err\" $redirs" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
  [ "$rc" -eq "$code" ] || fail "$redirs: exit code $rc, expected $code"
  if [ "$code" -eq 0 ]; then
    cmp -s "$work/out" "$work/reference.out" || fail "$redirs: the console is $(cat -A "$work/out")"
    same_files "$redirs" "$reference"
    want=$(cat "$work/reference.err")
  else
    for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do
      [ "$(cat "$dir/$file"; printf x)" = "${stale}x" ] || fail "$redirs: $file changed"
    done
    want=$closed_output
  fi
  case $redirs in
    *"2>&-"*) ;;
    *) [ "$(cat "$work/err")" = "$want" ] || fail "$redirs: standard error is $(cat "$work/err")" ;;
  esac
done <<'EOF2'
0<&-|0
2>&-|0
0<&- 2>&-|0
1>&-|9
0<&- 1>&-|9
1>&- 2>&-|9
0<&- 1>&- 2>&-|9
EOF2

# --- Names that lead to an output only once it is open: refused at creation ---

# The outputs get descriptors 3 and 4 (both closed for the run), so these
# names lead to the complete and the anonymous listing once those are open.
overlap_line="Chyba: cilovy soubor je zaroven vstupnim nebo jinym cilovym souborem, nic nevytvarim."
while IFS='|' read -r what setup args pair; do
  fresh
  rm -rf "$work/inputs" && mkdir "$work/inputs" && cp "$dir"/SEZNAM.TXT "$dir"/TRIDICKA.LIB "$dir"/NOVE.TXT "$work/inputs/"
  (cd "$dir" && eval "$setup")
  # shellcheck disable=SC2086
  run '3<&- 4<&- 2>"$work/err"' $args
  [ "$rc" -eq 204 ] || fail "$what: exit code $rc, expected 204"
  console_is "$what" 7 found "$overlap_line"
  [ "$(cat "$work/err")" = "tridicka: $pair jsou jeden soubor; dalsi cilove soubory nevytvarim" ] ||
    fail "$what: standard error is $(cat "$work/err")"
  # Created, so empty; but never written into by another output.
  [ ! -s "$dir/KOMPLET.TXT" ] || fail "$what: the complete listing holds $(cat -A "$dir/KOMPLET.TXT")"
  same_files "$what" "$work/inputs"
done <<'ROWS'
/dev/fd/3 as the anonymous listing|:|SEZNAM.TXT KOMPLET.TXT /dev/fd/3|KOMPLET.TXT (argument 2) a /dev/fd/3 (argument 3)
/proc/self/fd/3 as the anonymous listing|:|SEZNAM.TXT KOMPLET.TXT /proc/self/fd/3|KOMPLET.TXT (argument 2) a /proc/self/fd/3 (argument 3)
NOVINKY.TXT a link to /dev/fd/3|rm NOVINKY.TXT && ln -s /dev/fd/3 NOVINKY.TXT|SEZNAM.TXT KOMPLET.TXT ANONYM.TXT|KOMPLET.TXT (argument 2) a NOVINKY.TXT (pevny nazev)
NOVINKY.TXT a link to /dev/fd/4|rm NOVINKY.TXT && ln -s /dev/fd/4 NOVINKY.TXT|SEZNAM.TXT KOMPLET.TXT ANONYM.TXT|ANONYM.TXT (argument 3) a NOVINKY.TXT (pevny nazev)
ROWS

# --- The source listing changed between the passes: refusal 206 -------------

# Three libraries, each with twice as many bytes as a pipe holds (16 pages):
# when the test has read the second library's heading from the complete
# listing (a FIFO), the run is still in that library's pass. The listing is
# dated long ago, so that a rewrite moves its modification time whatever the
# clock's resolution.
per_library=$(($(getconf PAGESIZE) * 16 * 2 / 80 + 100))
changed_line="Chyba: zdrojovy soubor se behem prevodu zmenil, cilove soubory jsou neuplne."
changed_explained="tridicka: SEZNAM.TXT: zmenil se behem prevodu (nahrazen jinym souborem nebo prepsan); cilove soubory jsou neuplne, spustte prevod znovu
tridicka: beh skoncil chybou; nedokoncene vystupy: KOMPLET.TXT, ANONYM.TXT"
while IFS='|' read -r what change code; do
  fresh
  rm "$dir/NOVE.TXT" "$dir/KOMPLET.TXT"
  crlf AAA >"$dir/TRIDICKA.LIB"
  awk -v lines=$((3 * per_library)) 'BEGIN { printf "Hlavicka\r\n============\r\n"
    for (i = 0; i < lines; i++)
      printf "F%011d %-8s 01/97   1k Popis souboru cislo %06d, aby radek mel osmdesat znaku\r\n", i,
        substr("AAABBBCCC", 1 + 3 * (i % 3), 3), i }' >"$dir/SEZNAM.TXT"
  touch -d '2001-01-01 00:00:00' "$dir/SEZNAM.TXT"
  mkfifo "$dir/KOMPLET.TXT"
  (cd "$dir" && exec "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT) >"$work/out" 2>"$work/err" &
  pid=$!
  # A run that ends without creating the complete listing must not leave the
  # test waiting in its opening: once the run is gone, an opening for
  # reading and writing (which never waits) lets the test's opening return.
  (while state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null) && [ "${state%% *}" != Z ]; do
    sleep 0.05
  done
  : <>"$dir/KOMPLET.TXT") &
  watchdog=$!
  exec 3<"$dir/KOMPLET.TXT"
  heading=
  while IFS= read -r -u 3 line; do
    if [ "$line" = $'Knihovna BBB      \r' ]; then
      heading=yes
      break
    fi
  done
  [ -n "$heading" ] || fail "$what: the complete listing never reached the second pass"
  (cd "$dir" && eval "$change")
  cat <&3 >/dev/null
  exec 3<&-
  wait "$pid"
  rc=$?
  wait "$watchdog"
  [ "$rc" -eq "$code" ] || fail "$what: exit code $rc, expected $code"
  if [ "$code" -eq 0 ]; then
    console_is "$what" 9 notfound ""
  else
    console_is "$what" 7 notfound "$changed_line"
    [ "$(cat "$work/err")" = "$changed_explained" ] || fail "$what: standard error is $(cat "$work/err")"
  fi
done <<'ROWS'
unchanged|:|0
renamed over by a new export|sed 's/Popis/Opis /' SEZNAM.TXT >NOVY.TXT && mv NOVY.TXT SEZNAM.TXT|206
rewritten in place with the same size|sed 's/Popis/Opis /' SEZNAM.TXT >NOVY.TXT && cat NOVY.TXT >SEZNAM.TXT|206
grown at its end|printf 'F99999999999 AAA      01/97   1k Pozdni\r\n' >>SEZNAM.TXT|206
only touched|touch SEZNAM.TXT|206
rewritten in place with its old time put back|sed 's/Popis/Opis /' SEZNAM.TXT >NOVY.TXT && cat NOVY.TXT >SEZNAM.TXT && touch -d '2001-01-01 00:00:00' SEZNAM.TXT|206
only its attributes changed (chmod)|chmod 600 SEZNAM.TXT|0
ROWS

# --- One signal ends a run whose standard error nobody reads -----------------

# Standard error a FIFO that the test holds open and never reads, filled
# beforehand but for ROOM pages. TRIDICKA.LIB names 200 libraries that are not
# there, so the run blocks in its first warning; or the source listing's name
# is longer than a page, so the explanation of its opening (cut to one write
# that a pipe takes whole) waits for room. One signal must end it at once, at
# the next check.
long_source=$(printf 'S%.0s' $(seq 1 5000))
page=$(getconf PAGESIZE)
while IFS='|' read -r what signal code room args n tail; do
  what="SIG$signal with standard error full, $what"
  fresh
  rm "$dir/NOVE.TXT"
  seq 1 200 | sed 's/^/CHYBI/; s/$/\r/' >"$dir/TRIDICKA.LIB"
  rm -f "$work/stderr.fifo"
  mkfifo "$work/stderr.fifo"
  exec 4<>"$work/stderr.fifo"
  dd if=/dev/zero of="$work/stderr.fifo" bs="$page" count=1024 oflag=nonblock 2>/dev/null
  [ "$room" -eq 0 ] || dd bs="$page" count="$room" iflag=fullblock status=none <&4 >/dev/null
  # shellcheck disable=SC2086
  (cd "$dir" && exec "$binary" ${args//LONG/$long_source}) >"$work/out" 2>"$work/stderr.fifo" &
  pid=$!
  reached blocked
  kill "-$signal" "$pid"
  ended=
  for ((i = 0; i < 200; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      ended=yes
      break
    fi
    sleep 0.05
  done
  if [ -z "$ended" ]; then
    fail "$what: the run did not end on one signal"
    kill -KILL "$pid"
  fi
  wait "$pid"
  rc=$?
  exec 4<&-
  [ "$rc" -eq "$code" ] || fail "$what: exit code $rc, expected $code"
  console_is "$what" "$n" notfound "$tail"
  for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do
    [ "$(cat "$dir/$file"; printf x)" = "${stale}x" ] || fail "$what: $file changed"
  done
done <<'ROWS'
in a warning|INT|255|0|SEZNAM.TXT KOMPLET.TXT ANONYM.TXT|7|
in a warning|TERM|143|0|SEZNAM.TXT KOMPLET.TXT ANONYM.TXT|7|
in a line of a long name|TERM|143|0|LONG KOMPLET.TXT ANONYM.TXT|4|report
ROWS

# --- The true reason of a name that cannot be created -----------------------

# A SETUP that begins with "!" takes a permission away, which root passes.
permitted() {  # WHAT SETUP
  [[ $2 != '!'* ]] || [ "$(id -u)" -ne 0 ] && return 0
  echo "SKIP: $1: root passes every permission"
  return 1
}

trace="tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)"
long=$(printf 'D%.0s' $(seq 1 300))
while IFS='|' read -r what setup args code line; do
  permitted "$what" "$setup" || continue
  fresh
  rm "$dir/KOMPLET.TXT" "$dir/ANONYM.TXT"
  (cd "$dir" && eval "${setup#!}")
  # shellcheck disable=SC2086
  run '2>"$work/err"' ${args//LONG/$long}
  [ -d "$dir/ZAMCENO" ] && chmod 700 "$dir/ZAMCENO"
  [ "$rc" -eq "$code" ] || fail "$what: exit code $rc, expected $code"
  if [ "$code" -eq 204 ]; then
    console_is "$what" 7 found "$overlap_line"
    line="${line//LONG/$long} jsou jeden soubor (nebo to nelze zjistit); nic nevytvarim"
  else
    console_is "$what" 7 found report
    line="$line
$trace"
  fi
  [ "$(cat "$work/err")" = "tridicka: ${line//LONG/$long}" ] || fail "$what: standard error is $(cat "$work/err")"
  [ ! -e "$dir/ANONYM.TXT" ] || fail "$what: the anonymous listing was created"
done <<'ROWS'
a name longer than the file system allows|:|SEZNAM.TXT LONG ANONYM.TXT|36|LONG: nelze vytvorit: prilis dlouhy nazev (chyba 036)
a loop of links|ln -s SMYCKA SMYCKA|SEZNAM.TXT SMYCKA ANONYM.TXT|40|SMYCKA: nelze vytvorit: prilis mnoho symbolickych odkazu (chyba 040)
a chain of 41 dangling links|for i in $(seq 1 40); do ln -s L$((i + 1)) L$i; done; ln -s NOVY.TXT L41|SEZNAM.TXT L1 NOVY.TXT|40|L1: nelze vytvorit: prilis mnoho symbolickych odkazu (chyba 040)
a folder that cannot be searched|!mkdir ZAMCENO && chmod 600 ZAMCENO|SEZNAM.TXT ZAMCENO/K.TXT ANONYM.TXT|5|ZAMCENO/K.TXT: nelze vytvorit: pristup odepren (slozka, soubor jen pro cteni, chranena slozka nebo disk) (chyba 005)
one name twice in a missing folder|:|SEZNAM.TXT CHYBI/K.TXT CHYBI/K.TXT|204|CHYBI/K.TXT (argument 2) a CHYBI/K.TXT (argument 3)
one name too long, twice|:|SEZNAM.TXT LONG LONG|204|LONG (argument 2) a LONG (argument 3)
one name too long in one folder, by two spellings|mkdir D|SEZNAM.TXT D/LONG ./D/LONG|204|D/LONG (argument 2) a ./D/LONG (argument 3)
one loop of links, by two spellings|ln -s SMYCKA SMYCKA|SEZNAM.TXT SMYCKA ./SMYCKA|204|SMYCKA (argument 2) a ./SMYCKA (argument 3)
a file where a folder should be|:|SEZNAM.TXT SEZNAM.TXT/K.TXT ANONYM.TXT|3|SEZNAM.TXT/K.TXT: nelze vytvorit: slozka v ceste neexistuje (chyba 003)
two names too long in one folder|:|SEZNAM.TXT LONG ELONG|36|LONG: nelze vytvorit: prilis dlouhy nazev (chyba 036)
ROWS

# --- NOVE.TXT that is there but cannot be read ------------------------------

while IFS='|' read -r what setup reason; do
  permitted "NOVE.TXT $what" "$setup" || continue
  fresh
  rm "$dir/NOVE.TXT"
  (cd "$dir" && eval "${setup#!}")
  run '2>"$work/err"' SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
  [ "$rc" -eq 0 ] || fail "NOVE.TXT $what: exit code $rc, expected 0"
  console_is "NOVE.TXT $what" 9 notfound ""
  want=
  [ -z "$reason" ] || want="tridicka: varovani [nove-nelze]: NOVE.TXT: nelze otevrit: $reason; NOVINKY.TXT nevytvoren"
  [ "$(cat "$work/err")" = "$want" ] || fail "NOVE.TXT $what: standard error is $(cat "$work/err")"
  [ "$(cat "$dir/NOVINKY.TXT"; printf x)" = "${stale}x" ] || fail "NOVE.TXT $what: NOVINKY.TXT changed"
done <<'ROWS'
missing|:|
a folder|mkdir NOVE.TXT|pristup odepren (slozka, soubor jen pro cteni, chranena slozka nebo disk)
a loop of links|ln -s NOVE.TXT NOVE.TXT|prilis mnoho symbolickych odkazu
a link into a missing folder|ln -s CHYBI/NOVE.TXT NOVE.TXT|
unreadable|!crlf X >NOVE.TXT && chmod 000 NOVE.TXT|pristup odepren (slozka, soubor jen pro cteni, chranena slozka nebo disk)
ROWS

# --- A link to standard output's file made after the guard ------------------

# The complete listing is a FIFO, so its creation waits for a reader; in the
# meantime the anonymous listing becomes a link to the log that standard
# output appends to. Its creation finds the log and is refused (204): the log
# keeps what it held, followed by the console lines.
fresh
rm "$dir/KOMPLET.TXT" "$dir/ANONYM.TXT"
mkfifo "$dir/KOMPLET.TXT"
printf 'vcerejsi beh\r\n' >"$dir/LOG.TXT"
(cd "$dir" && exec "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT) >>"$dir/LOG.TXT" 2>"$work/err" &
pid=$!
background+=("$pid")
reached blocked
ln -s LOG.TXT "$dir/ANONYM.TXT"
cat "$dir/KOMPLET.TXT" >/dev/null
wait "$pid"
rc=$?
[ "$rc" -eq 204 ] || fail "a link to standard output's file: exit code $rc, expected 204"
{ printf 'vcerejsi beh\r\n'; console_lines 7 found; crlf "$overlap_line"; } | cmp -s - "$dir/LOG.TXT" ||
  fail "a link to standard output's file: the log is $(cat -A "$dir/LOG.TXT")"

# --- Two runs at once in one folder: refusal 208 ----------------------------

# The first run has created (and locked) its complete listing and waits to
# open its anonymous listing, a FIFO whose reader comes late. A second run
# that would write the same complete listing from a longer export is refused
# before it cuts it; the first run then ends with its outputs whole.
locked_line="Chyba: cilovy soubor prave zapisuje jiny beh programu, dalsi cilove soubory nevytvarim."
fresh
rm "$dir/NOVE.TXT" "$dir/KOMPLET.TXT" "$dir/ANONYM.TXT"
ref=$(mktemp -d "$work/ref.XXXXXX")
cp "$dir/SEZNAM.TXT" "$dir/TRIDICKA.LIB" "$ref/"
(cd "$ref" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >/dev/null 2>&1) || fail "two runs: the run alone failed"
crlf "${source_lines[@]}" "SACHY.ZIP    GAMES    02/97   51k Sachy z delsiho exportu" >"$dir/DELSI.TXT"
mkfifo "$dir/ANONYM.TXT"
(cd "$dir" && exec "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT) >"$work/first" 2>&1 &
pid=$!
background+=("$pid")
# Waits until the complete listing exists and the kernel lists its lock.
for ((i = 0; i < 200; i++)); do
  inode=$(stat -c %i "$dir/KOMPLET.TXT" 2>/dev/null) && grep -q ":$inode " /proc/locks && break
  sleep 0.05
done
grep -q ":${inode:-none} " /proc/locks || fail "two runs: the first run never locked its complete listing"
run '2>"$work/err"' DELSI.TXT KOMPLET.TXT A2.TXT
[ "$rc" -eq 208 ] || fail "two runs: the second run's exit code $rc, expected 208"
console_is "two runs" 7 notfound "$locked_line"
[ "$(cat "$work/err")" = "tridicka: KOMPLET.TXT: zapisuje ho jiny beh tohoto programu (soubor je zamceny); dalsi cilove soubory nevytvarim, spustte prevod znovu, az ten beh skonci" ] ||
  fail "two runs: standard error is $(cat "$work/err")"
[ ! -e "$dir/A2.TXT" ] || fail "two runs: the second run created its anonymous listing"
cat "$dir/ANONYM.TXT" >"$work/anonym"
wait "$pid"
rc=$?
[ "$rc" -eq 0 ] || fail "two runs: the first run's exit code $rc, expected 0"
cmp -s "$ref/KOMPLET.TXT" "$dir/KOMPLET.TXT" || fail "two runs: the first run's complete listing is not whole"
cmp -s "$ref/ANONYM.TXT" "$work/anonym" || fail "two runs: the first run's anonymous listing is not whole"

# --- Links that another user planted ----------------------------------------

# A run as root in a folder that user nobody may write: a symbolic link that
# nobody made is not followed (the output refused with 204, its target
# whole; NOVE.TXT read as one that cannot be opened), unless nobody owns the
# folder too (a BBS user linking its own export), as Linux applies to sticky
# world-writable folders only.
as_nobody=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null || ! "${as_nobody[@]}" true 2>/dev/null; then
  echo "SKIP: links planted by another user: needs root and setpriv to act as nobody"
else
  secret=$work/secret
  planted_explained="tridicka: KOMPLET.TXT (argument 2) je symbolicky odkaz, ktery nevytvoril uzivatel behu ani vlastnik slozky; nesleduji ho, nic nevytvarim"
  while IFS='|' read -r what owner link code; do
    fresh
    rm "$dir/KOMPLET.TXT"
    printf 'jen pro roota\n' >"$secret"
    chmod 600 "$secret"
    chmod 777 "$dir"
    [ "$owner" = root ] || chown nobody "$dir"
    rm -f "$dir/$link"
    "${as_nobody[@]}" ln -s "$secret" "$dir/$link" || fail "$what: nobody could not make the link"
    run '2>"$work/err"' SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
    [ "$rc" -eq "$code" ] || fail "$what: exit code $rc, expected $code"
    case $what in
      *"output, in a folder of root's")
        console_is "$what" 7 found "$overlap_line"
        [ "$(cat "$work/err")" = "$planted_explained" ] || fail "$what: standard error is $(cat "$work/err")"
        [ "$(cat "$secret")" = "jen pro roota" ] || fail "$what: the link's target changed"
        ;;
      *"output, in nobody's folder")
        [ "$(head -c 8 "$secret")" = Knihovna ] || fail "$what: the link of the folder's owner was not followed"
        ;;
      *)
        grep -q "^tridicka: varovani \[nove-nelze\]: NOVE.TXT: nelze otevrit: pristup odepren" "$work/err" ||
          fail "$what: standard error is $(cat "$work/err")"
        grep -q "jen pro roota" "$work/err" && fail "$what: the target's lines were quoted on standard error"
        ;;
    esac
  done <<'ROWS'
the complete listing, nobody's link as the output, in a folder of root's|root|KOMPLET.TXT|204
the complete listing, nobody's link as the output, in nobody's folder|nobody|KOMPLET.TXT|0
NOVE.TXT, nobody's link to a file only root reads|root|NOVE.TXT|0
ROWS
fi

finish guards_test
