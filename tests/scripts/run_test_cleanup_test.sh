#!/usr/bin/env bash
# The test runner (cmake/run-test.sh) gives each test a temporary HOME and
# settings folders and removes them when the test ends, whether it passes,
# fails or runs on a display of its own.
set -u
runner="$1"
base=$(mktemp -d)
trap 'rm -rf "$base"' EXIT
failures=0
check() { # name expected-status [display]
  local name=$1 expected=$2 display=${3:-}
  local status=0
  TMPDIR="$base" TARVEL_TEST_DISPLAY="$display" sh "$runner" \
    sh -c 'echo "$HOME" >"$0/home-of-$1"; exit "$2"' "$base" "$name" "$expected" || status=$?
  local home
  home=$(cat "$base/home-of-$name" 2>/dev/null)
  if [ "$status" != "$expected" ]; then
    echo "FAIL $name: exit status $status, expected $expected"
    failures=$((failures + 1))
  elif [ -z "$home" ] || [ "${home#"$base"/tarvel-test.}" = "$home" ]; then
    echo "FAIL $name: HOME was '$home', not a folder of the runner's own"
    failures=$((failures + 1))
  elif [ -e "$home" ]; then
    echo "FAIL $name: $home is left behind"
    failures=$((failures + 1))
  else
    echo "PASS $name"
  fi
}
check passing 0
check failing 3
if command -v Xvfb >/dev/null 2>&1; then
  check display 0 xvfb
fi
left=$(find "$base" -maxdepth 1 -name 'tarvel-test.*' | wc -l)
if [ "$left" -ne 0 ]; then
  echo "FAIL: $left temporary folders left in $base"
  failures=$((failures + 1))
fi
echo "run-test cleanup: $failures failed"
[ "$failures" -eq 0 ]
