# Sourced by the end-to-end tests, with their arguments BINARY SOURCE_DIR:
# sets $binary (absolute), $examples, $expected and a scratch folder $work that
# goes at exit, and counts failed checks for finish.
if [ $# -ne 2 ]; then
  echo "usage: $0 BINARY SOURCE_DIR"
  exit 2
fi
binary=$1
case $binary in
  /*) ;;
  *) binary=$PWD/$binary ;;
esac
examples=$2/examples
expected=$2/tests/e2e/expected
if [ ! -x "$binary" ]; then
  echo "FAIL: $binary is not an executable"
  exit 1
fi

work=$(mktemp -d) || exit 1
chmod 755 "$work"
trap 'chmod -R u+rwx "$work" 2>/dev/null; rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# The test's last line: exit 1 when any check failed.
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$1: $failures check(s) failed"
    exit 1
  fi
  echo "$1: all checks passed"
}
