#!/usr/bin/env bash
# The publisher where DEST fails it: a full DEST (a small tmpfs) at two fill
# levels leaves DEST as it was and nothing temporary; a rename that fails (a
# file mounted over the target, busy as a file that a server holds) after
# another succeeded is told as partly published, before any as failed.
# Needs root for the mounts; skips without.
# Usage: publish_mounts_test.sh BINARY SOURCE_DIR
set -u

# shellcheck source=common.sh
. "$(dirname "$0")/common.sh"
# shellcheck source=publish_common.sh
. "$(dirname "$0")/publish_common.sh"

mounted=()
unmount_all() {
  local m
  for m in "${mounted[@]}"; do umount "$m" 2>/dev/null; done
  mounted=()
}
trap 'unmount_all; end_background; rm -rf "$work"' EXIT

if [ "$(id -u)" != 0 ] || ! mkdir -p "$work/probe" || ! mount -t tmpfs -o size=64k tmpfs "$work/probe" 2>/dev/null; then
  echo "SKIP: mounting a tmpfs needs root"
  finish publish_mounts_test
  exit 0
fi
umount "$work/probe"

# --- A full DEST ---------------------------------------------------------------------

# FREE: the bytes left free beside the published files; the copies of the
# inputs need three pages, the outputs more.
# CASE | FREE | EXPECTED CODE | REASON LOGGED
while IFS='|' read -r what free code reason; do
  fresh_folders
  mount -t tmpfs -o size=256k,mode=755 tmpfs "$dest" || { fail "$what: tmpfs not mounted"; continue; }
  mounted+=("$dest")
  published_before
  available=$(($(stat -f -c '%a * %S' "$dest")))
  [ "$available" -le "$free" ] || fallocate -l $((available - free)) "$dest/filler" ||
    fail "$what: DEST not filled"
  before=$(state_of "$dest")
  publish "$work/full.log" --settle=0 "$src" "$dest"
  expect_refused "$what" "$code" "$work/full.log" "$reason" "$before"
  unmount_all
done <<'EOF'
no room for the copies|0|6|selhalo: .*SEZNAM.TXT nelze zkopirovat do .*; nic nezverejneno
no room for the outputs|12288|1|nezverejneno: tridicka skoncil se stavem 101
EOF

# --- A rename that fails -------------------------------------------------------------

# CASE | TARGET HELD | EXPECTED CODE | REASON LOGGED
while IFS='|' read -r what held code reason; do
  fresh_folders
  published_before
  printf 'held\r\n' >"$work/held"
  mount --bind "$work/held" "$dest/$held" || { fail "$what: no bind mount"; continue; }
  mounted+=("$dest/$held")
  publish "$work/held.log" --settle=0 "$src" "$dest"
  [ "$status" = "$code" ] || fail "$what: exit code $status, expected $code: $(cat "$work/held.log")"
  logged "$work/held.log" "$reason" || fail "$what: no line /$reason/: $(cat "$work/held.log")"
  unmount_all
  [ -z "$(find "$dest" -name '.tridicka-publish.*')" ] || fail "$what: a scratch folder stays"
  # Partly: the files before the failed one are new, the rest of the earlier night.
  new=yes
  for file in NOVINKY.TXT ANONYM.TXT KOMPLET.TXT; do
    [ "$file" != "$held" ] || new=no
    if [ "$new" = yes ]; then
      cmp -s "$direct/$file" "$dest/$file" || fail "$what: $file is not the new one"
    else
      [ "$(tail -n 1 "$dest/$file")" = $'earlier night\r' ] || fail "$what: $file is not the earlier night's"
    fi
  done
done <<'EOF'
the last rename fails|KOMPLET.TXT|5|zverejneno jen castecne: nove NOVINKY.TXT ANONYM.TXT, stary KOMPLET.TXT
the first rename fails|NOVINKY.TXT|6|selhalo: NOVINKY.TXT nelze prejmenovat na .*/NOVINKY.TXT; nic nezverejneno
EOF

finish publish_mounts_test
