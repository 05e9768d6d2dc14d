#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private
# network namespace that has only the loopback interface, so no test can
# reach any machine but this one whatever address a device is given.
#
#   scripts/test.sh [--sanitize] [--build-only] [ctest arguments...]
#   e.g. scripts/test.sh -L unit
#
# --sanitize builds into build-sanitize with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the same tests; any sanitizer report
# fails the run. The only suppressions are scripts/sanitizer/lsan.supp and
# scripts/sanitizer/asan.supp (third-party libraries, with their reasons).
# The sanitized tests link the plain build's compiled test files, so
# --sanitize first builds the plain build's tests (target tarvel_tests)
# unless TARVEL_TEST_OBJECTS_BUILT=1 says they are built already.
# --build-only installs and builds, and runs no test.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
# Under sudo only the packages are installed as root; the rest runs as the
# user who called sudo.
# shellcheck source=scripts/as-user.sh
source scripts/as-user.sh
run_as_sudo_user test.sh "$@"

preset=ci
default_build="$root/build"
sanitize=0
build_only=0
while [ $# -gt 0 ]; do
  case "$1" in
  --sanitize)
    sanitize=1
    preset=sanitize
    default_build="$root/build-sanitize"
    ;;
  --build-only) build_only=1 ;;
  *) break ;;
  esac
  shift
done

build="${TARVEL_BUILD_DIR:-$default_build}"
require_own_folder test.sh "$build"
if [ "$sanitize" = 1 ]; then require_own_folder test.sh "$root/build"; fi
# shellcheck source=scripts/common.sh
source scripts/common.sh
if [ "$sanitize" = 1 ]; then
  sanitizer_environment
fi

if [ "$sanitize" = 1 ] && [ "${TARVEL_TEST_OBJECTS_BUILT:-}" != 1 ]; then
  # The sanitize preset links the test files of $root/build
  # (TARVEL_TEST_OBJECTS_FROM in tests/CMakeLists.txt).
  cmake --preset ci -B "$root/build" >/dev/null
  cmake --build "$root/build" --parallel "$build_jobs" --target tarvel_tests
fi
cmake --preset "$preset" -B "$build" >/dev/null
# TARVEL_BUILD_TARGETS limits the build to some targets (while working on them).
build_args=(--parallel "$build_jobs")
if [ -n "${TARVEL_BUILD_TARGETS:-}" ]; then
  # shellcheck disable=SC2206
  build_args+=(--target $TARVEL_BUILD_TARGETS)
fi
# Without a terminal (CI) the output is kept too, so that a header that
# does not compile on its own (the header check, TARVEL_HEADER_CHECK) is
# named once more at the end of a failed build.
if [ -t 1 ]; then
  cmake --build "$build" "${build_args[@]}"
else
  build_status=0
  cmake --build "$build" "${build_args[@]}" 2>&1 | tee "$build/build-output.log" || build_status=$?
  if [ "$build_status" -ne 0 ]; then
    headers=$(sed -nE 's|^FAILED: .*/header_check/(.*)\.cpp\.o.*$|  \1|p' "$build/build-output.log" | sort -u)
    if [ -n "$headers" ]; then
      echo "test.sh: headers that do not compile on their own (each must include what it uses):" >&2
      echo "$headers" >&2
    fi
    exit "$build_status"
  fi
fi
if [ "$build_only" = 1 ]; then
  exit 0
fi

status=0
# A test that fails is run once more before the run fails: a rare failure
# under load is reported in the output (and a sanitizer report in any
# attempt still fails the run below), but does not hide the rest of the run.
run_isolated ctest --test-dir "$build" --output-on-failure -j "$test_jobs" --repeat until-pass:2 "$@" || status=$?

# The output of a failing test stands far up in a long run: its verdicts
# once more at the end, where a reader of the run's tail sees them.
failed_list="$build/Testing/Temporary/LastTestsFailed.log"
log="$build/Testing/Temporary/LastTest.log"
if [ "$status" -ne 0 ] && [ -f "$failed_list" ] && [ -f "$log" ]; then
  echo "test.sh: what the failing tests reported:"
  while IFS=: read -r _ name; do
    [ -n "$name" ] || continue
    echo "--- $name"
    awk -v name="$name" '
      index($0, "Testing: " name) && $0 ~ ("Testing: " name "$") { on = 1 }
      on && !/^Command: / && /(FAIL!|XPASS|Loc: |   Actual|   Expected|QFATAL|Totals:|Received signal|ERROR: (Address|Leak)Sanitizer|runtime error:|^Test (Failed|Passed)|Timeout|Exception)/ { print }
      on && index($0, "\"" name "\" end time") { on = 0 }
    ' "$log" | head -40
  done <"$failed_list"
fi

if [ "$sanitize" = 1 ]; then
  # A report from a process whose exit status nobody checks (a child of a
  # test) still fails the run.
  if [ -f "$log" ] && grep -Eq "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$log"; then
    echo "test.sh: sanitizer reports in $log:" >&2
    grep -E "ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:" "$log" | head -20 >&2
    [ "$status" -ne 0 ] || status=1
  fi
fi
exit "$status"
