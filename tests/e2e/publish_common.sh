# Sourced by the publisher's tests after common.sh: the installed layout (the
# script with tridicka beside it), runs as cron starts them, and the checks
# that a refusal left DEST as it was.
publisher_source=$2/publish/tridicka-publish
bin=$work/bin
home=$work/home
mkdir -p "$bin" "$home"
cp "$publisher_source" "$bin/tridicka-publish"
chmod 755 "$bin/tridicka-publish"
ln -s "$binary" "$bin/tridicka"

# A fresh SRC with the example export and an empty DEST; the example's
# outputs converted directly, for comparison, in $direct.
src=$work/src dest=$work/dest direct=$work/direct
fresh_folders() {
  rm -rf "$src" "$dest"
  mkdir -p "$src" "$dest"
  cp "$examples/SEZNAM.TXT" "$examples/TRIDICKA.LIB" "$examples/NOVE.TXT" "$src/"
}
mkdir -p "$direct"
cp "$examples/SEZNAM.TXT" "$examples/TRIDICKA.LIB" "$examples/NOVE.TXT" "$direct/"
(cd "$direct" && "$binary" SEZNAM.TXT KOMPLET.TXT ANONYM.TXT >"$work/direct.log" 2>&1) || fail "the example does not convert"

# Runs the publisher as cron runs a crontab line: a minimal environment, the
# home folder as the current one, both streams appended to LOG. Sets $status.
publish() {  # LOG ARG...
  status=0
  (cd "$home" && env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME="$home" \
    /bin/sh -c 'log=$1; shift; "$@" >>"$log" 2>&1' sh "$1" "$bin/tridicka-publish" "${@:2}") || status=$?
}

# The same in the background: $publisher is its pid.
publish_in_background() {  # LOG ARG...
  (cd "$home" && exec env -i PATH=/usr/bin:/bin SHELL=/bin/sh HOME="$home" \
    /bin/sh -c 'log=$1; shift; exec "$@" >>"$log" 2>&1' sh "$1" "$bin/tridicka-publish" "${@:2}") &
  publisher=$!
  background+=("$publisher")
}

# Waits up to 60 s for a state: a command that succeeds.
wait_for() {  # WHAT COMMAND...
  local what=$1 i
  shift
  for ((i = 0; i < 1200; i++)); do
    "$@" && return 0
    sleep 0.05
  done
  fail "$what: not reached within 60 s"
  return 1
}

# Waits for the background publisher to end; sets $status.
ended() {  # WHAT
  wait_for "$1: the publisher ends" eval '! kill -0 "$publisher" 2>/dev/null' || kill -KILL "$publisher"
  status=0
  wait "$publisher" || status=$?
}

# A dated line of the publisher in LOG matching the extended regex.
logged() {  # LOG REGEX
  grep -sqE "^[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} tridicka-publish: ($2)" "$1"
}

# DEST's names, kinds, sizes and bytes, to compare before and after.
state_of() {  # FOLDER
  (cd "$1" && find . -mindepth 1 -printf '%p %y %s %l\n' | sort && find . -type f -exec md5sum {} + | sort)
}

# Published files of an earlier night in DEST: the example's and one line more.
published_before() {
  local file
  for file in KOMPLET.TXT ANONYM.TXT NOVINKY.TXT; do
    { cat "$direct/$file" && printf 'earlier night\r\n'; } >"$dest/$file"
  done
}

# A refusal: the exit code, the dated reason in the log, DEST as it was.
expect_refused() {  # WHAT CODE LOG REGEX BEFORE
  [ "$status" = "$2" ] || fail "$1: exit code $status, expected $2: $(cat "$3")"
  logged "$3" "$4" || fail "$1: no dated line /$4/ in the log: $(cat "$3")"
  [ "$(state_of "$dest")" = "$5" ] || fail "$1: DEST changed: $(state_of "$dest")"
}

# A stand-in for tridicka: the real run, then whatever SCRIPT adds (a warning
# line, a wait). SCRIPT runs in the scratch folder after the real run.
stand_in() {  # NAME SCRIPT
  {
    echo '#!/bin/sh'
    printf "'%s' \"\$@\"\n" "$binary"
    echo 'status=$?'
    printf '%s\n' "$2"
    echo 'exit "$status"'
  } >"$work/$1"
  chmod 755 "$work/$1"
}
