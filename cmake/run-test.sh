#!/bin/sh
# Runs one test executable with its own temporary HOME, settings, data and
# temp folders, so no test touches a real user's settings or another test's
# files. Removed afterwards.
#
# TARVEL_TEST_DISPLAY=xvfb runs the test on a display of its own: an Xvfb
# server (1920x1080, 24 bits, no TCP listener) on the first free display
# number, with DISPLAY and QT_QPA_PLATFORM=xcb set for the test. The server
# is stopped by its pid when the test ends, fails or is interrupted.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-test.XXXXXX") || exit 1
xvfb=
test_pid=
cleanup() {
  if [ -n "$test_pid" ]; then kill "$test_pid" 2>/dev/null; fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime" "$tmp/tmp"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
       XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" TMPDIR="$tmp/tmp"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# Audio probing (PortAudio) must not start a JACK server of the machine: a
# test never leaves a sound server behind. The ALSA and JACK lines printed
# while probing a machine with no sound card are only stderr noise.
export JACK_NO_START_SERVER=1
# A test that reaches a leak inside Qt that only a suppression by Qt's own
# entry point matches unwinds allocations in full (scripts/common.sh).
if [ "${TARVEL_LEAK_STACKS:-}" = full ] && [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:fast_unwind_on_malloc=0"
fi
# A test whose leaks lie in a GL driver unloaded before the report runs
# without the leak check (tests/CMakeLists.txt, "test-leak-check: off").
if [ "${TARVEL_LEAK_CHECK:-}" = off ] && [ -n "${ASAN_OPTIONS:-}" ]; then
  export ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0"
fi

case "${TARVEL_TEST_DISPLAY:-}" in
"")
  # In the foreground, not exec'd: the shell stays to remove the
  # temporary folders once the test ends (an exec'd test left them behind).
  "$@"
  exit $?
  ;;
xvfb) ;;
*)
  echo "run-test: unknown TARVEL_TEST_DISPLAY '$TARVEL_TEST_DISPLAY'" >&2
  exit 1
  ;;
esac

# Xvfb writes its display number to the fd once it accepts clients; a fifo
# carries it here (end of file when Xvfb ends without one).
mkfifo "$tmp/displayfd" || exit 1
Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$tmp/displayfd" >"$tmp/xvfb.log" 2>&1 &
xvfb=$!
display=
read -r display <"$tmp/displayfd"
case "$display" in
"" | *[!0-9]*)
  echo "run-test: Xvfb did not start:" >&2
  cat "$tmp/xvfb.log" >&2
  exit 1
  ;;
esac
export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
# Under the leak check, windows draw without OpenGL: Qt's GLX integration
# loads Mesa's driver for every window it creates, and on some machines the
# driver's one-time set-up keeps an allocation that is reported as a leak
# once the driver is unloaded at exit, where no suppression can name it.
# The tests that render through OpenGL run without the leak check.
if [ -n "${ASAN_OPTIONS:-}" ] && [ "${TARVEL_LEAK_CHECK:-}" != off ]; then
  export QT_XCB_GL_INTEGRATION="${QT_XCB_GL_INTEGRATION:-none}"
fi
# Qt's X11 platform asks the session bus (accessibility, tray, menus). The
# test gets none: an address that refuses at once, so libdbus neither
# reaches a bus of the machine nor tries to launch one for the display.
export DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-session-bus"
# In the background, so that a stop signal reaches the traps at once.
"$@" &
test_pid=$!
wait "$test_pid"
status=$?
test_pid=
exit "$status"
