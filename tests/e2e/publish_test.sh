#!/usr/bin/env bash
# The publisher end to end, run as cron runs it (env -i, PATH=/usr/bin:/bin,
# >>log 2>&1): the good night, an export still being written, each refusal
# with DEST left as it was, two publications at once, a signal during the run,
# leftovers of a killed run, and planted links and FIFOs that must be neither
# read nor written through.
# Usage: publish_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
# shellcheck source=publish_common.sh
. "$(dirname "$0")/publish_common.sh"

# --- The good night -------------------------------------------------------------

fresh_folders
published_before
printf 'stale\r\n' >"$dest/KOMPLET.TXT"
# A killed run's scratch folder is ours and goes; another user's stays.
mkdir "$dest/.tridicka-publish.Ab12Cd" "$dest/.tridicka-publish.Zz99Yy"
echo partial >"$dest/.tridicka-publish.Ab12Cd/KOMPLET.TXT"
chown nobody "$dest/.tridicka-publish.Zz99Yy"
publish "$work/good.log" --settle=1 "$src" "$dest"
[ "$status" = 0 ] || fail "good night: exit code $status: $(cat "$work/good.log")"
for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do
  cmp -s "$direct/$file" "$dest/$file" || fail "good night: the published $file is not the run's"
done
for line in 'zacatek: zdroj '"$src"', cil '"$dest" 'export ustalen' 'prevadim: '"$bin"'/tridicka ' \
  'prevod skoncil se stavem 0' 'zverejneno: NOVINKY.TXT ANONYM.TXT KOMPLET.TXT$' \
  "odstranuji zbytek predchoziho behu: $dest/.tridicka-publish.Ab12Cd"; do
  logged "$work/good.log" "$line" || fail "good night: no dated line '$line': $(cat "$work/good.log")"
done
# The program's own lines in their order, the console's CR taken off.
sed -n '/ tridicka-publish: prevadim: /,/ tridicka-publish: prevod skoncil/p' "$work/good.log" | sed '1d;$d' |
  cmp -s - <(tr -d '\r' <"$work/direct.log") || fail "good night: the program's lines are not in the log: $(cat "$work/good.log")"
[ "$(cd "$dest" && ls -A | sort | tr '\n' ' ')" = ".tridicka-publish.Zz99Yy ANONYM.TXT KOMPLET.TXT NOVINKY.TXT " ] ||
  fail "good night: DEST holds $(ls -A "$dest")"
[ "$(stat -c %a "$dest/KOMPLET.TXT")" = 644 ] || fail "good night: KOMPLET.TXT has mode $(stat -c %a "$dest/KOMPLET.TXT")"
cmp -s "$examples/SEZNAM.TXT" "$src/SEZNAM.TXT" && [ "$(ls "$src" | wc -l)" = 3 ] || fail "good night: SRC changed"

# --- An export still being written ----------------------------------------------

# The BBS writes the marker after the export: yesterday's marker is older than
# the export now being written, so the publisher waits; it publishes the whole
# export once the marker is newer.
fresh_folders
published_before
before=$(state_of "$dest")
head -c 1500 "$examples/SEZNAM.TXT" >"$src/SEZNAM.TXT"
touch -d '1 day ago' "$src/HOTOVO.FLG"
publish_in_background "$work/marker.log" --marker=HOTOVO.FLG --max-wait=600 "$src" "$dest"
wait_for "export being written: waiting for the marker" logged "$work/marker.log" "cekam na znacku $src/HOTOVO.FLG"
[ "$(state_of "$dest" | grep -v ' d 4096 ')" = "$(grep -v ' d 4096 ' <<<"$before")" ] || fail "export being written: DEST changed while waiting"
cp "$examples/SEZNAM.TXT" "$src/SEZNAM.TXT"
touch "$src/HOTOVO.FLG"
ended "export being written"
[ "$status" = 0 ] || fail "export being written: exit code $status: $(cat "$work/marker.log")"
cmp -s "$direct/KOMPLET.TXT" "$dest/KOMPLET.TXT" || fail "export being written: the complete listing published is not the whole export's"
logged "$work/marker.log" "znacka $src/HOTOVO.FLG je tam" || fail "export being written: the marker is not logged"

# No marker within the maximum wait.
fresh_folders
published_before
before=$(state_of "$dest")
publish "$work/nomarker.log" --marker=HOTOVO.FLG --max-wait=1 "$src" "$dest"
expect_refused "no marker" 4 "$work/nomarker.log" "nezverejneno: znacka .*HOTOVO.FLG.* se do 1 s neobjevila" "$before"

# The settle rule itself, with generous margins: a change seen while waiting
# starts the settle time again, so the listing is converted at least that
# long after the change, and whole.
fresh_folders
head -c 1500 "$examples/SEZNAM.TXT" >"$src/SEZNAM.TXT"
publish_in_background "$work/settle.log" --settle=5 --max-wait=600 "$src" "$dest"
wait_for "settle: waiting" logged "$work/settle.log" "cekam, az se export ustali \(5 s beze zmeny"
changed=$(date +%s)
cp "$examples/SEZNAM.TXT" "$src/SEZNAM.TXT"
ended "settle"
[ "$status" = 0 ] || fail "settle: exit code $status: $(cat "$work/settle.log")"
cmp -s "$direct/KOMPLET.TXT" "$dest/KOMPLET.TXT" || fail "settle: the complete listing published is not the whole export's"
[ "$(stat -c %Y "$dest/KOMPLET.TXT")" -ge $((changed + 4)) ] ||
  fail "settle: converted $(($(stat -c %Y "$dest/KOMPLET.TXT") - changed)) s after the change, not after 5 s of stillness"

# Not settled within the maximum wait: a writer that keeps appending until
# the publisher has given up.
fresh_folders
published_before
before=$(state_of "$dest")
(while [ ! -e "$work/stop-writer" ]; do printf 'X' >>"$src/SEZNAM.TXT"; sleep 0.2; done) &
background+=($!)
publish "$work/unsettled.log" --settle=30 --max-wait=2 "$src" "$dest"
touch "$work/stop-writer"
expect_refused "never settled" 4 "$work/unsettled.log" "nezverejneno: export se do 2 s neustalil" "$before"

# --- Refusals: DEST stays as it was -----------------------------------------------

# Warning lines as tridicka gives them, by class word: the damage classes
# refuse, another class does not; --allow leaves one out.
# CASE | CLASS | OPTIONS | EXPECTED CODE
while IFS='|' read -r what class options code; do
  fresh_folders
  published_before
  before=$(state_of "$dest")
  stand_in "warns-$class" "echo 'tridicka: varovani [$class]: stand-in' >&2"
  read -ra extra <<<"$options"
  publish "$work/$what.log" --settle=1 --program="$work/warns-$class" "${extra[@]}" "$src" "$dest"
  if [ "$code" = 0 ]; then
    [ "$status" = 0 ] || fail "$what: exit code $status: $(cat "$work/$what.log")"
    cmp -s "$direct/KOMPLET.TXT" "$dest/KOMPLET.TXT" || fail "$what: not published"
  else
    expect_refused "$what" "$code" "$work/$what.log" "nezverejneno: varovani \[$class\]" "$before"
  fi
done <<'EOF'
lone LF|lf||1
empty anonymous listing|prazdny-anonym||1
lines the listing does not hold|nezarazene||1
UTF-8|utf8||1
byte-order mark|bom||1
cut export, settled|konec||0
cut export, settle off|konec|--settle=0|1
UTF-8 allowed|utf8|--allow=bom,utf8|0
another class|nove||0
EOF

# The real program's failure: a listing with Linux line ends has no separator.
fresh_folders
published_before
before=$(state_of "$dest")
tr -d '\r' <"$examples/SEZNAM.TXT" >"$src/SEZNAM.TXT"
publish "$work/fails.log" --settle=1 "$src" "$dest"
expect_refused "run fails" 1 "$work/fails.log" "nezverejneno: tridicka skoncil se stavem 200" "$before"
grep -q 'Chyba: zdrojovy soubor nema oddelovaci radek' "$work/fails.log" || fail "run fails: the console is not in the log"

# A listing whose lines are joined by lone LF bytes: the real program's warning.
fresh_folders
published_before
before=$(state_of "$dest")
awk 'NR > 20 { sub(/\r$/, "") } { printf "%s\n", $0 }' "$examples/SEZNAM.TXT" >"$src/SEZNAM.TXT"
(cd "$src" && "$binary" SEZNAM.TXT "$work/k" "$work/a" 2>"$work/lf.err" >/dev/null)
if grep -q 'varovani \[lf\]' "$work/lf.err"; then
  publish "$work/lf.log" --settle=1 "$src" "$dest"
  expect_refused "joined lines" 1 "$work/lf.log" "nezverejneno: varovani \[lf\]" "$before"
else
  echo "SKIP: this tridicka gives its warnings no class word yet: $(head -n 1 "$work/lf.err")"
fi

# The files disagree: a listing without libraries gives an empty complete one.
fresh_folders
published_before
before=$(state_of "$dest")
crlf 'Orvanix BBS' '============' >"$src/SEZNAM.TXT"
publish "$work/empty.log" --settle=1 "$src" "$dest"
expect_refused "empty listing" 1 "$work/empty.log" "nezverejneno: KOMPLET.TXT je prazdny" "$before"

# A shrunken listing is refused; --force publishes it once; the night after,
# the smaller one is what counts.
fresh_folders
published_before
before=$(state_of "$dest")
head -n 12 "$examples/SEZNAM.TXT" >"$src/SEZNAM.TXT"
publish "$work/shrunk.log" --settle=1 "$src" "$dest"
expect_refused "shrunken listing" 1 "$work/shrunk.log" "nezverejneno: KOMPLET.TXT ma [0-9]+ bajtu, mene nez 50 % zverejneneho \([0-9]+ bajtu\)" "$before"
publish "$work/shrunk.log" --settle=1 --min-share=10 "$src" "$dest"
[ "$status" = 0 ] || fail "shrunken listing within --min-share=10: exit code $status"
published_before
publish "$work/forced.log" --settle=1 --force "$src" "$dest"
[ "$status" = 0 ] || fail "shrunken listing with --force: exit code $status: $(cat "$work/forced.log")"
logged "$work/forced.log" "KOMPLET.TXT ma [0-9]+ bajtu, .*presto zverejnuji \(--force\)" || fail "--force: not logged"
publish "$work/forced.log" --settle=1 "$src" "$dest"
[ "$status" = 0 ] || fail "the night after --force: exit code $status"

# Usage: the exit code and the reason on standard error.
for args in "$src" "--settle=x $src $dest" "--allow=nic $src $dest" "--bogus $src $dest"; do
  read -ra words <<<"$args"
  publish "$work/usage.log" "${words[@]}"
  [ "$status" = 2 ] || fail "usage '$args': exit code $status"
done
grep -q '^usage: tridicka-publish ' "$work/usage.log" || fail "usage: no usage line"

# The converter found neither beside the script nor on cron's PATH.
if installed=$(PATH=/usr/bin:/bin command -v tridicka); then
  echo "SKIP: no tridicka to be found: this machine has $installed installed"
else
  fresh_folders
  rm "$bin/tridicka"
  publish "$work/noprogram.log" --settle=1 "$src" "$dest"
  ln -s "$binary" "$bin/tridicka"
  [ "$status" = 6 ] || fail "no tridicka: exit code $status"
  logged "$work/noprogram.log" "selhalo: program tridicka neni vedle tridicka-publish ani na PATH" || fail "no tridicka: not logged"
fi

# --- Two publications at once ------------------------------------------------------

# The first holds DEST while its run waits for a file the test makes.
stand_in blocks "echo \$\$ >'$work/blocked'; while [ ! -e '$work/release' ]; do sleep 0.05; done"
fresh_folders
published_before
rm -f "$work/blocked" "$work/release"
publish_in_background "$work/first.log" --settle=0 --program="$work/blocks" "$src" "$dest"
first=$publisher
wait_for "two at once: the first converts" test -s "$work/blocked"
before=$(state_of "$dest")
publish "$work/second.log" --settle=0 --lock-wait=0 "$src" "$dest"
[ "$status" = 3 ] || fail "two at once: the second exited with $status, not 3: $(cat "$work/second.log")"
logged "$work/second.log" "nezverejneno: jine zverejnovani do $dest bezi dele nez 0 s" || fail "two at once: not logged"
[ "$(state_of "$dest")" = "$before" ] || fail "two at once: the second changed DEST"
publish_in_background "$work/third.log" --settle=0 --lock-wait=600 "$src" "$dest"
third=$publisher
wait_for "two at once: the third waits" logged "$work/third.log" "cekam na jine zverejnovani"
touch "$work/release"
publisher=$first
ended "two at once: the first"
[ "$status" = 0 ] || fail "two at once: the first exited with $status"
publisher=$third
ended "two at once: the third"
[ "$status" = 0 ] || fail "two at once: the third exited with $status: $(cat "$work/third.log")"
[ "$(ls -A "$dest" | tr '\n' ' ')" = "ANONYM.TXT KOMPLET.TXT NOVINKY.TXT " ] || fail "two at once: DEST holds $(ls -A "$dest")"

# --- A signal during the run -----------------------------------------------------------

fresh_folders
published_before
before=$(state_of "$dest")
rm -f "$work/blocked" "$work/release"
publish_in_background "$work/signal.log" --settle=0 --program="$work/blocks" "$src" "$dest"
wait_for "signal: the run converts" test -s "$work/blocked"
kill -TERM "$publisher"
ended "signal"
expect_refused "signal" 143 "$work/signal.log" "ukonceno signalem TERM; nic nezverejneno" "$before"
# shellcheck disable=SC2034  # read by the eval below
converter=$(cat "$work/blocked")
wait_for "signal: the converter ends with the publisher" eval '! kill -0 "$converter" 2>/dev/null'
touch "$work/release"

# --- Planted links and FIFOs --------------------------------------------------------

# A FIFO that someone opens makes a background writer touch $work/opened, so a
# file read or written through a planted name is seen, not only a hang.
watch_fifo() {  # FIFO
  rm -f "$work/opened"
  mkfifo "$1"
  (exec 3>"$1" && touch "$work/opened") &
  watcher=$!
  background+=("$watcher")
}
secret=$work/secret
# CASE | NAME PLANTED | WHAT IT IS | REASON LOGGED
while IFS='|' read -r what planted kind reason; do
  fresh_folders
  published_before
  rm -rf "$secret" "$work/elsewhere" "$work/opened"
  printf 'secret\r\n' >"$secret"
  mkdir -p "$work/elsewhere"
  case $kind in
    fifo) rm -f "$planted" && watch_fifo "$planted" ;;
    link-to-fifo) rm -f "$planted" && watch_fifo "$work/elsewhere/fifo" && ln -s "$work/elsewhere/fifo" "$planted" ;;
    link) rm -f "$planted" && ln -s "$secret" "$planted" ;;
  esac
  planted_state=$(stat -c '%F %s' "$secret")
  before=$(state_of "$dest")
  publish "$work/planted.log" --settle=1 "$src" "$dest"
  expect_refused "$what" 1 "$work/planted.log" "nezverejneno: .*$reason" "$before"
  [ ! -e "$work/opened" ] || fail "$what: the FIFO was opened"
  [ "$(cat "$secret")" = $'secret\r' ] && [ "$(stat -c '%F %s' "$secret")" = "$planted_state" ] ||
    fail "$what: the link's target changed"
  [ -z "$(find "$dest" -name '.tridicka-publish.*')" ] || fail "$what: a scratch folder stays"
  kill "$watcher" 2>/dev/null
done <<EOF
FIFO as the listing|$src/SEZNAM.TXT|fifo|$src/SEZNAM.TXT je roura \(FIFO\), ne obycejny soubor; necteno
link to a FIFO as the listing|$src/SEZNAM.TXT|link-to-fifo|$src/SEZNAM.TXT je symbolicky odkaz
link as TRIDICKA.LIB|$src/TRIDICKA.LIB|link|$src/TRIDICKA.LIB je symbolicky odkaz
link as NOVE.TXT|$src/NOVE.TXT|link|$src/NOVE.TXT je symbolicky odkaz
link as the published listing|$dest/KOMPLET.TXT|link|$dest/KOMPLET.TXT je symbolicky odkaz, ne obycejny soubor; nic neprepsano
FIFO as the published anonymous listing|$dest/ANONYM.TXT|fifo|$dest/ANONYM.TXT je roura \(FIFO\)
EOF

# A link planted under a leftover's name goes, and nothing it leads to.
fresh_folders
mkdir -p "$work/elsewhere/keep"
echo kept >"$work/elsewhere/keep/file"
ln -s "$work/elsewhere/keep" "$dest/.tridicka-publish.Link00"
publish "$work/leftover-link.log" --settle=1 "$src" "$dest"
[ "$status" = 0 ] || fail "leftover link: exit code $status"
[ ! -e "$dest/.tridicka-publish.Link00" ] && [ ! -L "$dest/.tridicka-publish.Link00" ] || fail "leftover link: it stays"
[ "$(cat "$work/elsewhere/keep/file" 2>/dev/null)" = kept ] || fail "leftover link: the folder it led to was emptied"

finish publish_test
