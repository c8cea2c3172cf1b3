#!/usr/bin/env bash
# What the real binary says on standard error: the file, the operation and
# the reason of a fatal error, the file of a refusal, and warnings for the
# mistakes that would otherwise pass silently. Standard output, the exit code
# and the files stay what they are without these lines.
# Usage: diagnostics_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"

lf() {
  local line
  for line in "$@"; do printf '%s\n' "$line"; done
}


source_lines=("Orvanix BBS - seznam souboru" "============"
  "DOOM19S.ZIP  GAMES    01/97  2.3M Doom 1.9 shareware"
  "ARJ241.EXE   UTIL     01/97  245k Archivator ARJ 2.41")

# A fresh folder with a source listing and TRIDICKA.LIB naming GAMES.
fresh() {
  dir=$(mktemp -d "$work/run.XXXXXX") || exit 1
  crlf "${source_lines[@]}" >"$dir/SEZNAM.TXT"
  crlf GAMES >"$dir/TRIDICKA.LIB"
}

rc=0
run() {
  (cd "$dir" && "$binary" "$@") >"$work/out" 2>"$work/err"
  rc=$?
}

# CASE: the exit code, the console (lines 1..N, then TAIL lines), and
# standard error exactly as given (one argument a line).
expect() {  # WHAT CODE N FOUND CONSOLE_TAIL STDERR_LINE...
  local what=$1 code=$2 n=$3 found=$4 tail=$5
  shift 5
  [ "$rc" -eq "$code" ] || fail "$what: exit code $rc, expected $code"
  local text lines line_end=$'\r\n'
  text=$(cat "$work/out"; printf x)
  lines=$(console_lines "$n" "$found"; printf x)
  lines=${lines%x}
  case $tail in
    report) [[ $text =~ ^"$lines"Runtime\ error\ [0-9]{3}\ at\ [0-9A-F]{4}:[0-9A-F]{4}\."$line_end"x$ ]] ||
      fail "$what: the console is not lines 1 to $n and one report: $(cat -A "$work/out")" ;;
    none) [ "$text" = "${lines}x" ] || fail "$what: the console is not lines 1 to $n: $(cat -A "$work/out")" ;;
    *) [ "$text" = "$lines$tail"$'\r\n'x ] || fail "$what: the console is not lines 1 to $n and '$tail': $(cat -A "$work/out")" ;;
  esac
  local want
  want=$(printf '%s\n' "$@")
  [ "$(cat "$work/err")" = "$want" ] || fail "$what: standard error is
$(cat "$work/err")
expected
$want"
}

# --- Fatal I/O errors: the file as named, the operation, the reason ---------

fresh
run CHYBI.TXT KOMPLET.TXT ANONYM.TXT
expect "missing source listing" 2 4 notfound report \
  "tridicka: CHYBI.TXT: nelze otevrit pro cteni: soubor neexistuje (chyba 002)" \
  "tridicka: CHYBI.TXT: hledan ve slozce $(cd "$dir" && pwd -P), kde neni ani v jine velikosti pismen" \
  "tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)"

# Searched in the root folder, not in the current one.
if [ -e /TRIDICKA-CHYBI.TXT ]; then
  echo "SKIP: a missing source listing in /: /TRIDICKA-CHYBI.TXT is there"
else
  fresh
  run /TRIDICKA-CHYBI.TXT KOMPLET.TXT ANONYM.TXT
  expect "missing source listing in /" 2 4 notfound report \
    "tridicka: /TRIDICKA-CHYBI.TXT: nelze otevrit pro cteni: soubor neexistuje (chyba 002)" \
    "tridicka: /TRIDICKA-CHYBI.TXT: hledan ve slozce /, kde neni ani v jine velikosti pismen" \
    "tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)"
fi

fresh
rm "$dir/TRIDICKA.LIB"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "missing TRIDICKA.LIB" 2 6 notfound report \
  "tridicka: TRIDICKA.LIB: nelze otevrit pro cteni: soubor neexistuje (chyba 002)" \
  "tridicka: TRIDICKA.LIB: hledan ve slozce $(cd "$dir" && pwd -P), kde neni ani v jine velikosti pismen" \
  "tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)"

fresh
mv "$dir/TRIDICKA.LIB" "$dir/tridicka.lib"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "TRIDICKA.LIB in lower case" 2 6 notfound report \
  "tridicka: TRIDICKA.LIB: nelze otevrit pro cteni: soubor neexistuje (chyba 002)" \
  "tridicka: TRIDICKA.LIB: nenalezen ve slozce $(cd "$dir" && pwd -P), ale je tam tridicka.lib (lisi se jen velikosti pismen); prejmenujte ho na TRIDICKA.LIB" \
  "tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)"

fresh
run SEZNAM.TXT CHYBI/KOMPLET.TXT ANONYM.TXT
expect "complete listing in a missing folder" 3 7 notfound report \
  "tridicka: CHYBI/KOMPLET.TXT: nelze vytvorit: slozka v ceste neexistuje (chyba 003)" \
  "tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)"

fresh
mkdir "$dir/ADRESAR"
run SEZNAM.TXT KOMPLET.TXT ADRESAR
expect "a folder as the anonymous listing" 5 7 notfound report \
  "tridicka: ADRESAR: nelze vytvorit: pristup odepren (slozka, soubor jen pro cteni, chranena slozka nebo disk) (chyba 005)" \
  "tridicka: beh skoncil chybou; nedokoncene vystupy: KOMPLET.TXT"

if [ -c /dev/full ]; then
  fresh
  run SEZNAM.TXT /dev/full ANONYM.TXT
  expect "/dev/full as the complete listing" 101 7 notfound report \
    "tridicka: /dev/full: chyba pri zapisu: disk je plny nebo soubor prekrocil povolenou velikost (chyba 101)" \
    "tridicka: beh skoncil chybou; nedokoncene vystupy: /dev/full, ANONYM.TXT"
fi

fresh
(cd "$dir" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >&- 2>"$work/err")
rc=$?
[ "$rc" -eq 9 ] || fail "standard output closed: exit code $rc, expected 9"
[ "$(cat "$work/err")" = "tridicka: standardni vystup: chyba pri zapisu: neplatny popisovac souboru (zavreny vystup?) (chyba 009)
tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)" ] ||
  fail "standard output closed: standard error is $(cat "$work/err")"

# --- Refusals: which file, which two names ---------------------------------

fresh
crlf "jen hlavicka" "bez oddelovace" >"$dir/SEZNAM.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "no separator line" 200 4 notfound "Chyba: zdrojovy soubor nema oddelovaci radek hlavicky (============)." \
  "tridicka: SEZNAM.TXT: zadny radek nezacina dvanacti znaky '=', ktere ukoncuji hlavicku"

fresh
lf "Hlavicka" "${source_lines[@]:1}" >"$dir/SEZNAM.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "a source listing with Linux line ends" 200 4 notfound \
  "Chyba: zdrojovy soubor nema oddelovaci radek hlavicky (============)." \
  "tridicka: SEZNAM.TXT: zadny radek nezacina dvanacti znaky '=', ktere ukoncuji hlavicku" \
  "tridicka: varovani [lf]: SEZNAM.TXT: 3x samotny znak LF spojil radky (konce radku z Linuxu?), poprve v radku 1; spojene radky se ctou jako jeden a zkracuji na 255 znaku; prevedte soubor: unix2dos SEZNAM.TXT"

fresh
awk 'BEGIN { printf "Hlavicka\r\n============\r\n"
  for (i = 1; i <= 256; i++) printf "F%011d L%07d  01/97   1k Popis\r\n", i, i }' >"$dir/SEZNAM.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "256 libraries" 201 4 notfound "Chyba: zdrojovy soubor obsahuje vice nez 255 knihoven." \
  "tridicka: SEZNAM.TXT: vice nez 255 ruznych knihoven; 256. je 'L0000256 '"

fresh
seq 1 256 | sed 's/$/\r/' >"$dir/TRIDICKA.LIB"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "256 lines of TRIDICKA.LIB" 202 6 notfound "Chyba: soubor TRIDICKA.LIB obsahuje vice nez 255 radku." \
  "tridicka: TRIDICKA.LIB: vice nez 255 radku; knihoven je nejvyse 255"

fresh
seq 1 256 | sed 's/^/C:\\BBS\\GAMES\\F/; s/$/.ZIP\r/' >"$dir/NOVE.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "256 new files" 203 3 found "Chyba: soubor NOVE.TXT obsahuje vice nez 255 novych souboru." \
  "tridicka: NOVE.TXT: vice nez 255 novych souboru; rozdelte seznam na vice behu"

fresh
run SEZNAM.TXT KOMPLET.TXT SEZNAM.TXT
expect "an output that is the source listing" 204 7 notfound \
  "Chyba: cilovy soubor je zaroven vstupnim nebo jinym cilovym souborem, nic nevytvarim." \
  "tridicka: SEZNAM.TXT (argument 3) a SEZNAM.TXT (argument 1) jsou jeden soubor (nebo to nelze zjistit); nic nevytvarim"

fresh
ln -s KOMPLET.TXT "$dir/ODKAZ.TXT"
run SEZNAM.TXT KOMPLET.TXT ODKAZ.TXT
expect "both listings one file" 204 7 notfound \
  "Chyba: cilovy soubor je zaroven vstupnim nebo jinym cilovym souborem, nic nevytvarim." \
  "tridicka: KOMPLET.TXT (argument 2) a ODKAZ.TXT (argument 3) jsou jeden soubor (nebo to nelze zjistit); nic nevytvarim"

fresh
(cd "$dir" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >>TRIDICKA.LIB 2>"$work/err")
rc=$?
[ "$rc" -eq 204 ] || fail "standard output into TRIDICKA.LIB: exit code $rc, expected 204"
[ "$(cat "$work/err")" = "tridicka: standardni vystup je presmerovan do souboru TRIDICKA.LIB (pevny nazev), ktery beh cte nebo zapisuje; nic nedelam (presmerujte vystup jinam)" ] ||
  fail "standard output into TRIDICKA.LIB: standard error is $(cat "$work/err")"

fresh
(cd "$dir" && crlf "${source_lines[@]}" | "$binary" /dev/stdin KOMPLET.TXT ANONYM.TXT >"$work/out" 2>"$work/err")
rc=$?
expect "a source listing from a pipe" 205 4 notfound \
  "Chyba: zdrojovy soubor neni obycejny soubor, nelze ho cist opakovane." \
  "tridicka: /dev/stdin: neni obycejny soubor (roura, FIFO nebo zarizeni), a kazda knihovna ho cte znovu od zacatku; ulozte ho nejdriv do souboru"

# --- Warnings: the run goes on exactly as without them ------------------------

listing_games='Knihovna GAMES    
==================

DOOM19S.ZIP  GAMES    01/97  2.3M Doom 1.9 shareware


'
listing_games=${listing_games//$'\n'/$'\r\n'}

fresh
lf GAMES UTIL >"$dir/TRIDICKA.LIB"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "TRIDICKA.LIB with Linux line ends" 0 9 notfound none \
  "tridicka: varovani [lf]: TRIDICKA.LIB: 1x samotny znak LF spojil radky (konce radku z Linuxu?), poprve v radku 1; spojene radky se ctou jako jeden a zkracuji na 255 znaku; prevedte soubor: unix2dos TRIDICKA.LIB" \
  "tridicka: varovani [lib-radek]: TRIDICKA.LIB, radek 1: knihovna 'GAMES\\nUTI' neni ve zdrojovem souboru" \
  "tridicka: varovani [prazdny-anonym]: TRIDICKA.LIB neuvolnuje zadnou knihovnu zdrojoveho souboru: anonymni seznam je prazdny"
[ ! -s "$dir/ANONYM.TXT" ] || fail "TRIDICKA.LIB with Linux line ends: the anonymous listing is not empty"

fresh
lf 'C:\BBS\GAMES\DOOM19S.ZIP' 'C:\BBS\UTIL\ARJ241.EXE' >"$dir/NOVE.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
# Read as one path, it names the file after its last backslash only.
expect "NOVE.TXT with Linux line ends" 0 9 found none \
  "tridicka: varovani [lf]: NOVE.TXT: 1x samotny znak LF spojil radky (konce radku z Linuxu?), poprve v radku 1; spojene radky se ctou jako jeden a zkracuji na 255 znaku; prevedte soubor: unix2dos NOVE.TXT"
cmp -s "$dir/ANONYM.TXT" <(printf '%s' "$listing_games") || fail "NOVE.TXT with Linux line ends: the anonymous listing changed"

# One LF after the last line end is an empty line of its own, not a file saved in Linux.
fresh
{ crlf 'C:\BBS\GAMES\DOOM19S.ZIP'; printf '\n'; } >"$dir/NOVE.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "NOVE.TXT with one LF after its last CR LF" 0 9 found none

fresh
lf "${source_lines[@]:1}" >"$dir/SEZNAM.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "a source listing with Linux line ends after its separator" 0 9 notfound none \
  "tridicka: varovani [lf]: SEZNAM.TXT: 2x samotny znak LF spojil radky (konce radku z Linuxu?), poprve v radku 1; spojene radky se ctou jako jeden a zkracuji na 255 znaku; prevedte soubor: unix2dos SEZNAM.TXT" \
  "tridicka: varovani [lib-radek]: TRIDICKA.LIB, radek 1: knihovna 'GAMES' neni ve zdrojovem souboru"
[ ! -s "$dir/KOMPLET.TXT" ] || fail "a source listing with Linux line ends: the complete listing is not empty"

fresh
crlf "" GAMES "hry" UTIL "HUDBA" >"$dir/TRIDICKA.LIB"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "lines of TRIDICKA.LIB that free nothing" 0 9 notfound none \
  "tridicka: varovani [lib-radek]: TRIDICKA.LIB, radek 3: knihovna 'HRY' neni ve zdrojovem souboru" \
  "tridicka: varovani [lib-radek]: TRIDICKA.LIB, radek 5: knihovna 'HUDBA' neni ve zdrojovem souboru"

# A file named twice that an entry matched is no warning, whichever of its lines the lookup finds.
fresh
crlf 'C:\BBS\GAMES\DOOM19S.ZIP' 'C:\BBS\GAMES\CHYBI.ZIP' 'C:\BBS\HRY\ARJ241.EXE' 'C:\BBS\GAMES\CHYBI.ZIP' \
  'C:\BBS\MAIN\NIC.ZIP' 'C:\BBS\GAMES\DOOM19S.ZIP' >"$dir/NOVE.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "new files no entry matched, each once; a matched one named twice, never" 0 9 found none \
  'tridicka: varovani [nove-chybi]: NOVE.TXT, radek 2: soubor GAMES\CHYBI.ZIP neni ve zdrojovem souboru pod svou knihovnou' \
  'tridicka: varovani [nove-chybi]: NOVE.TXT, radek 3: soubor HRY\ARJ241.EXE neni ve zdrojovem souboru pod svou knihovnou' \
  'tridicka: varovani [nove-chybi]: NOVE.TXT, radek 5: soubor MAIN\NIC.ZIP neni ve zdrojovem souboru pod svou knihovnou'

fresh
crlf 'DOOM19S.ZIP' 'C:/BBS/GAMES/DOOM19S.ZIP' >"$dir/NOVE.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "NOVE.TXT lines that name no new file" 0 9 found none \
  "tridicka: varovani [nove-radek]: NOVE.TXT, radek 1: 'DOOM19S.ZIP' neurcuje zadny novy soubor: chybi slozka knihovny (cekam celou cestu, napr. C:\BBS\GAMES\HRA.ZIP)" \
  "tridicka: varovani [nove-radek]: NOVE.TXT, radek 2: 'C:/BBS/GAMES/DOOM19S.ZIP' neurcuje zadny novy soubor: slozky oddeluje zpetne lomitko, ne '/'"

fresh
crlf 'C:\BBS\GAMES\DOOM19S.ZIP' >"$dir/nove.txt"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "nove.txt in lower case" 0 9 notfound none \
  "tridicka: varovani [pismena]: NOVE.TXT: nenalezen ve slozce $(cd "$dir" && pwd -P), ale je tam nove.txt (lisi se jen velikosti pismen); prejmenujte ho na NOVE.TXT"
[ ! -e "$dir/NOVINKY.TXT" ] || fail "nove.txt in lower case: NOVINKY.TXT was written"

# An export cut inside its last line (still being written when the run began).
fresh
{ crlf "${source_lines[@]:0:3}"; printf '%s' "${source_lines[3]:0:20}"; } >"$dir/SEZNAM.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "a listing cut inside its last line" 0 9 notfound none \
  "tridicka: varovani [konec]: SEZNAM.TXT: konci uprostred radku (bez CR LF a bez znaku konce souboru); export mozna neni uplny (zapisuje se jeste?), posledni radek se cte, jak je"

# UTF-8 names: two extra bytes push the library out of its columns, one
# extra byte makes a library that begins with a blank.
fresh
crlf "${source_lines[@]}" "$(printf '\305\275\303\201BY.ZIP     GAMES    01/97    1k Zaby')" \
  "$(printf '\305\240ACHY.ZIP    GAMES    01/97    1k Sachy')" >"$dir/SEZNAM.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "UTF-8 names in the listing" 0 9 notfound none \
  "tridicka: varovani [mezera]: SEZNAM.TXT, radek 6: knihovna ' GAMES   ' zacina mezerou a ma v seznamech vlastni oddil (sloupce posunute o znak?): '\\xC5\\xA0ACHY.ZIP    GAMES    01/97    1k Sachy'" \
  "tridicka: varovani [nezarazene]: SEZNAM.TXT: 1x radek, ktery neni v zadne knihovne seznamu (sloupce 14 az 22 nenesou knihovnu a radek nepokracuje zaznam), poprve v radku 5: '\\xC5\\xBD\\xC3\\x81BY.ZIP     GAMES    01/97    1k Zaby'" \
  "tridicka: varovani [utf8]: SEZNAM.TXT: 2x radek se znaky UTF-8, poprve v radku 5; sloupce se pocitaji v bajtech a vicebajtove znaky posunou knihovnu; prevedte soubor do CP852: iconv -f UTF-8 -t CP852 SEZNAM.TXT"
grep -q Zaby "$dir/KOMPLET.TXT" && fail "UTF-8 names in the listing: the shifted line is in the complete listing"

# Byte-order marks, each named as such.
fresh
{ printf '\357\273\277'; crlf "${source_lines[@]}"; } >"$dir/SEZNAM.TXT"
{ printf '\357\273\277'; crlf GAMES; } >"$dir/TRIDICKA.LIB"
{ printf '\357\273\277'; crlf 'C:\BBS\GAMES\DOOM19S.ZIP'; } >"$dir/NOVE.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
bom() {
  printf "tridicka: varovani [bom]: %s: zacina znackou poradi bajtu UTF-8 (BOM, bajty EF BB BF), ktera se cte jako text prvniho radku; ulozte soubor bez ni a v CP852, napr. sed -i '1s/^\\\\xEF\\\\xBB\\\\xBF//' %s" "$1" "$1"
}
expect "byte-order marks" 0 9 found none "$(bom NOVE.TXT)" "$(bom SEZNAM.TXT)" "$(bom TRIDICKA.LIB)" \
  "tridicka: varovani [lib-radek]: TRIDICKA.LIB, radek 1: knihovna '\\xEF\\xBB\\xBFGAMES' neni ve zdrojovem souboru" \
  "tridicka: varovani [prazdny-anonym]: TRIDICKA.LIB neuvolnuje zadnou knihovnu zdrojoveho souboru: anonymni seznam je prazdny"

# NOVE.TXT lines that the 79-character cut and the 67-character directory
# part shorten, each named by its line, with what was kept.
fresh
long_folder=$(printf 'D%.0s' $(seq 54))
crlf 'C:\BBS\GAMES\DOOM19S.ZIP' "C:\\BBS\\GAMES\\DOOM19S.ZIP$(printf '%60s' X)" \
  "C:\\BBS\\$long_folder\\GAMES\\DOOM19S.ZIP" >"$dir/NOVE.TXT"
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
expect "NOVE.TXT lines cut" 0 9 found none \
  "tridicka: varovani [nove-zkracen]: NOVE.TXT, radek 2: radek je delsi nez 79 znaku a plati z nej jen 'C:\\\\BBS\\\\GAMES\\\\DOOM19S.ZIP$(printf '%55s' '')'; zkratte cestu" \
  "tridicka: varovani [nove-slozka]: NOVE.TXT, radek 3: cesta ke slozce je delsi nez 67 znaku a knihovna se bere z jejiho zacatku 'C:\\\\BBS\\\\$long_folder\\\\GAMES'; zkratte cestu" \
  "tridicka: varovani [nove-chybi]: NOVE.TXT, radek 3: soubor GAME\\DOOM19S.ZIP neni ve zdrojovem souboru pod svou knihovnou"

fresh
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT NAVIC.TXT
expect "a fourth argument" 0 9 notfound none \
  "tridicka: varovani [argumenty]: pouzivaji se jen tri argumenty, 1x dalsi se nepouziva: 'NAVIC.TXT'; nazev s mezerou dejte do uvozovek, prevod pouziva prvni tri"

# The listing named by a path into another folder, whose TRIDICKA.LIB and
# NOVE.TXT the run does not read; the same folder by another path is no
# warning.
fresh
bbs=$dir
crlf GAMES UTIL >"$bbs/TRIDICKA.LIB"
crlf 'C:\BBS\GAMES\DOOM19S.ZIP' >"$bbs/NOVE.TXT"
elsewhere=$(mktemp -d "$work/elsewhere.XXXXXX") || exit 1
crlf GAMES >"$elsewhere/TRIDICKA.LIB"
touch -d '2026-01-01 00:00' "$elsewhere/TRIDICKA.LIB"
here=$(cd "$elsewhere" && pwd -P)
there=$(cd "$bbs" && pwd -P)
(cd "$elsewhere" && "$binary" "$bbs/SEZNAM.TXT" KOMPLET.TXT ANONYM.TXT) >"$work/out" 2>"$work/err"
rc=$?
expect "a listing in another folder" 0 9 notfound none \
  "tridicka: varovani [slozka]: NOVE.TXT: neni v aktualni slozce $here, ale je ve slozce zdrojoveho souboru $there; pevne nazvy se ctou jen z aktualni slozky: spustte program ve slozce $there" \
  "tridicka: varovani [slozka]: TRIDICKA.LIB: ve slozce zdrojoveho souboru $there je novejsi a jiny nez v aktualni slozce $here, ktery se pouzije; pevne nazvy se ctou jen z aktualni slozky: spustte program ve slozce $there"
ln -s "$bbs" "$work/odkaz"
(cd "$bbs" && "$binary" "$work/odkaz/SEZNAM.TXT" KOMPLET.TXT ANONYM.TXT) >"$work/out" 2>"$work/err"
rc=$?
expect "the current folder by a link" 0 9 found none
rm "$elsewhere/TRIDICKA.LIB"
(cd "$elsewhere" && "$binary" "$bbs/SEZNAM.TXT" KOMPLET.TXT ANONYM.TXT) >"$work/out" 2>"$work/err"
rc=$?
expect "TRIDICKA.LIB only beside the listing" 2 6 notfound report \
  "tridicka: varovani [slozka]: NOVE.TXT: neni v aktualni slozce $here, ale je ve slozce zdrojoveho souboru $there; pevne nazvy se ctou jen z aktualni slozky: spustte program ve slozce $there" \
  "tridicka: TRIDICKA.LIB: nelze otevrit pro cteni: soubor neexistuje (chyba 002)" \
  "tridicka: TRIDICKA.LIB: hledan ve slozce $here, kde neni ani v jine velikosti pismen" \
  "tridicka: TRIDICKA.LIB: neni v aktualni slozce $here, ale je ve slozce zdrojoveho souboru $there; pevne nazvy se ctou jen z aktualni slozky: spustte program ve slozce $there" \
  "tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)"

# --- One log for both streams: whole lines, each warning after its phase -------

{
  head -n 7 "$expected/console.txt"
  cat "$expected/stderr.txt"
  tail -n +8 "$expected/console.txt"
} >"$work/shared.expected"
for how in "appended to a file" "into a pipe"; do
  dir=$(mktemp -d "$work/log.XXXXXX") || exit 1
  cp "$examples/SEZNAM.TXT" "$examples/TRIDICKA.LIB" "$examples/NOVE.TXT" "$dir/"
  if [ "$how" = "into a pipe" ]; then
    (cd "$dir" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT 2>&1 | cat >"$dir/log")
  else
    (cd "$dir" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >>"$dir/log" 2>&1)
  fi
  cmp -s "$dir/log" "$work/shared.expected" || fail "the example's log $how is not whole lines in order: $(cat -A "$dir/log")"
  cmp -s "$dir/KOMPLET.TXT" "$expected/KOMPLET.TXT" || fail "the example's log $how: KOMPLET.TXT differs"
done

# --- Data shown quoted ---------------------------------------------------------

fresh
run "$(printf 'CHYBI\033[2J.TXT')" KOMPLET.TXT ANONYM.TXT
expect "a name with an escape sequence" 2 4 notfound report \
  'tridicka: CHYBI\x1B[2J.TXT: nelze otevrit pro cteni: soubor neexistuje (chyba 002)' \
  "tridicka: CHYBI\\x1B[2J.TXT: hledan ve slozce $(cd "$dir" && pwd -P), kde neni ani v jine velikosti pismen" \
  "tridicka: beh skoncil chybou; nedokoncene vystupy: zadne (vystupy jsou uplne, nebo jeste nevznikly)"

# --- A listing this program wrote, given as the source ----------------------------

fresh
run SEZNAM.TXT KOMPLET.TXT ANONYM.TXT
cp "$dir/SEZNAM.TXT" "$work/listing.before"
run KOMPLET.TXT SEZNAM.TXT ANONYM.TXT
expect "swapped arguments after a run" 207 4 notfound \
  "Chyba: zdrojovy soubor je seznam vytvoreny timto programem, nic nevytvarim." \
  "tridicka: KOMPLET.TXT: vypada jako seznam, ktery vytvoril tento program (radek 1 'Knihovna ...', radek 2 osmnact '='); argumenty jsou nejspis prehozene, poradi je ZdrojovySoubor CilovySouborKomplet CilovySouborAnonym"
cmp -s "$dir/SEZNAM.TXT" "$work/listing.before" || fail "swapped arguments after a run: SEZNAM.TXT changed"

finish diagnostics_test
