#!/usr/bin/env bash
# tridicka-publish.cmd under wine's cmd, run as a scheduled task runs it
# (cmd /c ... >>log 2>&1, no console input): the good night with a stale lock
# of another day and a killed run's scratch folder, refusals that leave DEST
# as it was (a shrunken complete listing, a failed run), and a lock of today
# that makes the run give up.
# Usage: windows_publish.sh TRIDICKA_EXE SOURCE_DIR
set -u

exe=$1 source_dir=$2
command -v wine >/dev/null || { echo "SKIP: no wine"; exit 0; }
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
windows() { echo "Z:${1//\//\\}"; }

mkdir -p "$work/bin" "$work/src" "$work/dest" "$work/direct"
cp "$exe" "$work/bin/tridicka.exe"
cp "$source_dir/publish/tridicka-publish.cmd" "$work/bin/"
cp "$source_dir"/examples/{SEZNAM.TXT,TRIDICKA.LIB,NOVE.TXT} "$work/src/"
cp "$source_dir"/examples/{SEZNAM.TXT,TRIDICKA.LIB,NOVE.TXT} "$work/direct/"
(cd "$work/direct" && WINEDEBUG=-all wine "$work/bin/tridicka.exe" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT </dev/null >/dev/null 2>&1) ||
  fail "the example does not convert under wine"

# As the task's action: cmd /c "script ARGS >>LOG 2>&1"; sets $status.
publish() {  # LOG ARG...
  local log=$1
  shift
  status=0
  WINEDEBUG=-all wine cmd /c "$(windows "$work/bin/tridicka-publish.cmd") $* >>$(windows "$log") 2>&1" </dev/null ||
    status=$?
}
state_of() { (cd "$work/dest" && find . -printf '%p %y %s\n' | sort && find . -type f -exec md5sum {} + | sort); }

# The good night: a lock of another day and a killed run's folder are cleared.
mkdir "$work/dest/.tridicka-publish.lock" "$work/dest/.tridicka-publish.12345"
printf '01/01/2000\r\n' >"$work/dest/.tridicka-publish.lock/den"
echo partial >"$work/dest/.tridicka-publish.12345/KOMPLET.TXT"
publish "$work/good.log" /settle 1 /lockwait 5 "$(windows "$work/src")" "$(windows "$work/dest")"
[ "$status" = 0 ] || fail "good night: exit code $status: $(cat "$work/good.log")"
for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do
  cmp -s "$work/direct/$file" "$work/dest/$file" || fail "good night: the published $file is not the run's"
done
[ "$(ls -A "$work/dest" | tr '\n' ' ')" = "ANONYM.TXT KOMPLET.TXT NOVINKY.TXT " ] ||
  fail "good night: DEST holds $(ls -A "$work/dest")"
for line in 'zacatek: zdroj ' 'odstranuji zamek ze dne \[01/01/2000\]' 'odstranuji zbytek predchoziho behu: ' \
  'export ustalen' 'prevod skoncil se stavem 0' 'zverejneno: NOVINKY.TXT ANONYM.TXT KOMPLET.TXT'; do
  grep -qE "^[0-9].* tridicka-publish: $line" "$work/good.log" || fail "good night: no dated line '$line': $(cat "$work/good.log")"
done
grep -q '^Hotovo!' "$work/good.log" || fail "good night: the program's console is not in the log"

# Refusals: DEST stays as it was.
# CASE | SEZNAM.TXT MADE BY | EXPECTED REASON
while IFS='|' read -r what make reason; do
  cp "$source_dir/examples/SEZNAM.TXT" "$work/src/"
  eval "$make"
  before=$(state_of)
  publish "$work/refused.log" /settle 0 "$(windows "$work/src")" "$(windows "$work/dest")"
  [ "$status" = 1 ] || fail "$what: exit code $status, expected 1: $(cat "$work/refused.log")"
  grep -qE "^[0-9].* tridicka-publish: nezverejneno: $reason" "$work/refused.log" ||
    fail "$what: no line '$reason': $(cat "$work/refused.log")"
  [ "$(state_of)" = "$before" ] || fail "$what: DEST changed"
done <<'EOF'
shrunken listing|head -n 12 "$source_dir/examples/SEZNAM.TXT" >"$work/src/SEZNAM.TXT"|KOMPLET.TXT ma [0-9]+ bajtu, mene nez 50 procent zverejneneho, ktery ma 2961 bajtu
failed run|tr -d '\r' <"$source_dir/examples/SEZNAM.TXT" >"$work/src/SEZNAM.TXT"|tridicka skoncil se stavem 200
EOF

# A lock of today is another publication's: waited for, then given up with 3.
mkdir "$work/dest/.tridicka-publish.lock"
WINEDEBUG=-all wine cmd /c "echo %DATE%>$(windows "$work/dest/.tridicka-publish.lock/den")" </dev/null
before=$(state_of)
publish "$work/locked.log" /settle 0 /lockwait 1 "$(windows "$work/src")" "$(windows "$work/dest")"
[ "$status" = 3 ] || fail "lock of today: exit code $status, expected 3: $(cat "$work/locked.log")"
grep -qE "^[0-9].* tridicka-publish: nezverejneno: jine zverejnovani do .* bezi dele nez 1 s" "$work/locked.log" ||
  fail "lock of today: not logged: $(cat "$work/locked.log")"
[ "$(state_of)" = "$before" ] || fail "lock of today: DEST changed"

if [ "$failures" -ne 0 ]; then
  echo "windows_publish: $failures check(s) failed"
  exit 1
fi
echo "windows_publish: all checks passed"
