#!/usr/bin/env bash
# Writes the seed corpora fuzz/corpus/{conversion,line_reading} from examples/
# and a few small fixtures. Run it again when examples/ changes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
examples=$here/../examples
conversion=$here/corpus/conversion
line_reading=$here/corpus/line_reading
mkdir -p "$conversion" "$line_reading"

# conversion seed: NAME CONTROL(5 bytes as \x escapes) SOURCE [LIB [NOVE]]
seed() {
  local name=$1 control=$2
  shift 2
  {
    printf '%b' "$control"
    printf '%s' "$1"
    shift
    for part in "$@"; do
      printf '\x00\xff'
      printf '%s' "$part"
    done
  } >"$conversion/$name"
}

crlf() { local line; for line in "$@"; do printf '%s\r\n' "$line"; done; }

if [ -f "$examples/SEZNAM.TXT" ]; then
  source_listing=$(cat "$examples/SEZNAM.TXT")
  free_list=$(cat "$examples/TRIDICKA.LIB")
  new_files=$(cat "$examples/NOVE.TXT")
  seed example '\x00\x00\x00\x00\x05' "$source_listing" "$free_list" "$new_files"
  seed example-without-new-files '\x00\x00\x00\x00\x05' "$source_listing" "$free_list"
  seed example-error-at-call-40 '\x01\x28\x00\x04\x05' "$source_listing" "$free_list" "$new_files"
  seed example-disk-gone-at-call-90 '\x02\x5a\x00\x05\x05' "$source_listing" "$free_list" "$new_files"
  seed example-short-writes '\x05\x50\x00\x00\x05' "$source_listing" "$free_list" "$new_files"
  seed example-interrupt '\x06\x64\x00\x00\x05' "$source_listing" "$free_list" "$new_files"
  seed example-listing-renamed-at-pass-2 '\x07\x05\x00\x00\x05' "$source_listing" "$free_list" "$new_files"
  seed example-listing-rewritten-during-pass-3 '\x07\x0a\x00\x00\x05' "$source_listing" "$free_list" "$new_files"
  seed example-device-reads-of-3 '\x18\x00\x00\x18\x05' "$source_listing" "$free_list" "$new_files"
  for file in SEZNAM.TXT TRIDICKA.LIB NOVE.TXT; do
    { printf '\x07\x35'; cat "$examples/$file"; } >"$line_reading/example-$file"
  done
fi

small=$(crlf "Hlavicka" "============" \
  "HRA.ZIP      GAMES    01/97  10k Hra" \
  "                                 pokracovani" \
  "NASTROJ.ZIP  UTIL     02/97  20k Nastroj" \
  "" \
  "HRA2.ZIP     games    03/97  30k Mala pismena" \
  "INFO.TXT     MAIN     04/97   1k Informace" \
  "TAJNE.ZIP    _SYSOP   05/97   2k Tajne")
seed small '\x00\x00\x00\x00\x01' "$small" "$(crlf games main)" "$(crlf 'C:\BBS\GAMES\HRA.ZIP' 'C:\BBS\MAIN\INFO.TXT' '')"
seed small-usage '\x80\x00\x00\x00\x01' "$small" "$(crlf games)"
seed small-output-is-source '\xa0\x00\x00\x00\x01' "$small" "$(crlf games)"
seed small-outputs-equal '\xc0\x00\x00\x00\x01' "$small" "$(crlf games)"
seed small-output-is-news '\xe0\x00\x00\x00\x01' "$small" "$(crlf games)" "$(crlf 'C:\BBS\GAMES\HRA.ZIP')"
seed small-no-free-list '\x00\x00\x00\x00\x01' "$small"
seed small-no-separator '\x00\x00\x00\x00\x01' "$(crlf Hlavicka 'ORVANIX.TXT  MAIN')" ""
seed small-end-mark '\x00\x00\x00\x00\x01' "$(crlf '============' 'A            B')"$'\x1a'"$(crlf 'C            D')" "$(crlf B)"
seed small-everything-fails '\x03\x10\x00\x02\x01' "$small" "$(crlf games)" "$(crlf 'C:\BBS\GAMES\HRA.ZIP')"

printf '\x00\x00%s' $'a\r\nb\rc\r\r\nd\ne\x1af\r\n' >"$line_reading/line-ends"
printf '\x01\x02%s' $'\r\n\r\n\r' >"$line_reading/only-line-ends-read-by-one"
{ printf '\x05\x09'; head -c 300 /dev/zero | tr '\0' x; printf '\r\nnext\r\n'; } >"$line_reading/long-line"
{ printf '\x7f\x11'; head -c 255 /dev/zero | tr '\0' y; printf '\r\n'; } >"$line_reading/line-of-255"
