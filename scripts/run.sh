#!/usr/bin/env bash
# Installs what is missing, builds, and starts the all-in-one program
# `tarvel` (back end and operator desktop in one process) on a demo show
# with a private profile in the build tree and the local MQTT broker on,
# inside a private network namespace that has only the loopback interface.
# With a display the desktop opens there; without one it runs on a virtual
# display (Xvfb, stopped with the program): the script logs in and takes
# the last show itself, and saves a screenshot of the desktop into the
# build folder (build/run-desktop.png). Ctrl-C ends it cleanly (final
# backup, locks released).
#
# The demo shows (resources/demo, every address 127.0.0.1): by default the
# object (3D) demo, simulated hoists carrying constructs drawn in the
# visualiser; with --direct the direct demo (four simulated hoists and one
# MQTT IO device). Every start opens the chosen demo afresh, its simulated
# hoists at 0; the show of an earlier run stays in the profile's backups. The show wizard offers both
# demos from the shipped library (resources/library).
#
# Login: the profile gets its own system configuration on first use, with a
# freshly generated administrator password; every start prints the user
# name "admin" and that password. On its first use the profile also stores
# its first desktop: a skin geometry that fills the screen's available area
# (the operator's later moves and resizes are kept), the desktop window
# mode, and a window layout that the show wizard's "Last Show" opens after
# the login: the visualiser, the playbacks and the device manual control
# (the operator's layout at a logout replaces it).
#
# Run with sudo, it installs the missing packages as root and then builds
# and runs as the user who called sudo. A build folder holding files of
# another user (as a run as root leaves) is refused with the command that
# gives it back.
#
# One run.sh at a time per profile: a second one while the first runs is
# refused before it installs, builds or copies anything. A demo copy the
# operator changed is kept beside it under a name of its own.
#
# A second start is quick: the build folder is configured only when it has
# not been configured yet or the preset file changed; the build itself
# re-runs CMake when a CMakeLists.txt changed.
#
# The terminal shows the programs' start lines, warnings and lasting
# conditions; debug traces are off unless turned on by area, e.g.
# QT_LOGGING_RULES="tarvel.drive.debug=true" (every area: "tarvel.*.debug=true").
#
#   scripts/run.sh [--direct | --help]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
started_ns=$(date +%s%N)

usage="usage: scripts/run.sh [--direct]"
demo=demo3d.kx
case "${1:-}" in
"") ;;
--direct) demo=demo.kx ;;
-h | --help)
  echo "$usage"
  exit 0
  ;;
*)
  echo "$usage" >&2
  exit 2
  ;;
esac
if [ $# -gt 1 ]; then
  echo "$usage" >&2
  exit 2
fi

build="${TARVEL_BUILD_DIR:-$root/build}"
profile="$build/run-profile"
# Under sudo only the packages are installed as root; the rest runs as the
# user who called sudo. The build folder and the profile must be the user's.
# shellcheck source=scripts/as-user.sh
source scripts/as-user.sh
run_as_sudo_user run.sh "$@"
require_own_folder run.sh "$build"
# One run.sh per profile: a second one while the first runs would build
# over its program and copy the demo over its show. The lock is held by
# this script and what it starts (the program, the virtual display) until
# the last of them ends.
mkdir -p "$build"
exec 9>"$build/run-profile.lock"
if ! flock -n 9; then
  # Name what holds the lock: every process (of those this user may see)
  # with the lock file open, by its pid and command. This script lets its
  # own descriptor go first, so that it and the search are not among them.
  exec 9>&-
  lock_file="$(realpath "$build/run-profile.lock")"
  lock_pattern="$(printf '%s' "$lock_file" | sed 's/[][*?\\]/\\&/g')"
  holders=()
  while IFS= read -r fd; do
    pid="${fd#/proc/}"
    pid="${pid%%/*}"
    command="$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline")" || continue # ended since
    holders+=("pid $pid: ${command% }")
  done < <(find /proc/[0-9]*/fd -maxdepth 1 -lname "$lock_pattern" 2>/dev/null | head -n 10)
  echo "run.sh: TARVEL already runs on the profile $profile; nothing was changed. Its lock $lock_file is held by:" >&2
  if [ "${#holders[@]}" -eq 0 ]; then
    echo "run.sh:   no process this user can see (another user's?)" >&2
  fi
  for holder in "${holders[@]}"; do
    echo "run.sh:   $holder" >&2
  done
  echo "run.sh: End that run first (Ctrl-C in the terminal of its scripts/run.sh); a process left over from a run that ended can be ended by its pid (kill PID)." >&2
  exit 1
fi

# shellcheck source=scripts/common.sh
source scripts/common.sh

# Configure only a build folder that was never configured, or whose preset
# file changed since (its checksum is kept beside the build).
preset_stamp="$build/run-preset.sha256"
preset_sum="$(sha256sum "$root/CMakePresets.json" | cut -d' ' -f1)"
if [ ! -f "$build/build.ninja" ] || [ ! -f "$build/CMakeCache.txt" ] ||
  [ "$(cat "$preset_stamp" 2>/dev/null)" != "$preset_sum" ]; then
  cmake --preset ci -B "$build" >/dev/null
  echo "$preset_sum" >"$preset_stamp"
fi
cmake --build "$build" --parallel "$build_jobs" --target tarvel tarvel_grab tarvel_first_desktop
tools="$build/programs/tools"

# The private profile: own HOME, XDG folders and temporary folder.
mkdir -p "$profile"/{home,config/Ostrik,data,cache,runtime,tmp}
chmod 700 "$profile/runtime"
# The demo is copied afresh at every start. A copy the operator saved over
# since (it is neither the shipped demo nor the copy made then, whose
# checksum is kept beside it) is kept under a name of its own first.
demo_copy="$profile/$demo"
demo_stamp="$profile/$demo.sha256"
shipped="$root/resources/demo/$demo"
if [ -f "$demo_copy" ] && ! cmp -s "$demo_copy" "$shipped" &&
  [ "$(sha256sum "$demo_copy" | cut -d' ' -f1)" != "$(cat "$demo_stamp" 2>/dev/null)" ]; then
  kept="$profile/${demo%.kx}-saved-$(date +%Y%m%d-%H%M%S)"
  n=1
  candidate="$kept.kx"
  while [ -e "$candidate" ]; do
    n=$((n + 1))
    candidate="$kept-$n.kx"
  done
  mv "$demo_copy" "$candidate"
  echo "run.sh: the demo show saved in the last run is kept as $candidate" >&2
fi
cp "$shipped" "$demo_copy"
sha256sum "$demo_copy" | cut -d' ' -f1 >"$demo_stamp"
settings="$profile/config/Ostrik/Tar-Vel.conf"
if [ ! -f "$settings" ]; then
  cat >"$settings" <<'CONF'
[appsettings]
default="{\n    \"mqtt-broker-active\": true,\n    \"window-mode\": \"desktop\"\n}\n"
CONF
fi
# The back end opens its last backup: the chosen demo, at every start
# (written through Qt's settings, which store any path as they read it).
"$tools/tarvel_first_desktop" --last-backup "$profile/$demo" "$settings" >/dev/null
# Its simulated hoists start at 0, their lowest point, at every start: the
# positions an earlier run left in the profile are forgotten.
"$tools/tarvel_first_desktop" --forget-simulated-positions "$settings" >/dev/null

# The profile's system configuration (application data folder, read by the
# programs over the delivered one): the administrator password, generated
# once, and no log server (the demo sends its measurements nowhere),
# readable by this user alone. A profile of an earlier version gets the
# log server's entry as its first, the rest kept.
system="$profile/data/Ostrik/Tar-Vel/system.json"
if [ ! -f "$system" ]; then
  mkdir -p "$(dirname "$system")"
  password="$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')"
  (
    umask 077
    printf '{\n    "log-server-host": "",\n    "admin-password": "%s"\n}\n' "$password" >"$system"
  )
elif ! grep -q '"log-server-host"' "$system"; then
  (
    umask 077
    sed -i '0,/{/s//{\n    "log-server-host": "",/' "$system"
  )
fi
chmod 600 "$system"
password="$(sed -n 's/.*"admin-password": *"\([^"]*\)".*/\1/p' "$system")"

export HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
       XDG_CACHE_HOME="$profile/cache" XDG_RUNTIME_DIR="$profile/runtime" TMPDIR="$profile/tmp"
unset QT_QPA_PLATFORM

# The working directory holds the default library ("library/local.tlib"),
# read when the profile's own library is empty: the meshes and images the
# visualiser draws the demo with, and the demo shows the show wizard offers.
cd "$root/resources"

echo "run.sh: TARVEL on the demo show $demo, show link on port 1025 of this namespace's loopback" >&2
echo "run.sh: log in as user \"admin\" with the password \"$password\"; in the show wizard, \"Last Show\" opens the visualiser, the playbacks and the manual control" >&2

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  run_isolated "$tools/tarvel_first_desktop" "$settings" >/dev/null ||
    echo "run.sh: no screen size for the desktop; it keeps its stored or default geometry" >&2
  run_isolated "$build/programs/tarvel/tarvel"
  exit 0
fi

# No display: a virtual one of its own inside the namespace, on which the
# script logs in and opens the last show's layout for the screenshot. The
# program and Xvfb are stopped by their pids when the program ends or on
# Ctrl-C.
screenshot="$build/run-desktop.png"
echo "run.sh: no display; the desktop runs on a virtual display (Ctrl-C ends it)" >&2
run_isolated bash -c '
  set -uo pipefail
  build=$1 screenshot=$2 profile=$3 settings=$4 password=$5 started_ns=$6
  tools="$build/programs/tools"
  fifo="$profile/tmp/xvfb-display"
  log="$profile/tmp/tarvel.log"
  rm -f "$fifo" "$log" "$screenshot"
  mkfifo "$fifo"
  # A session of its own: Ctrl-C reaches the program, which then closes in
  # order while its display still stands.
  setsid Xvfb -displayfd 3 -nolisten tcp -screen 0 1920x1080x24 3>"$fifo" >"$profile/tmp/xvfb.log" 2>&1 &
  xvfb=$!
  read -r display <"$fifo" || true
  rm -f "$fifo"
  case "$display" in
  "" | *[!0-9]*)
    echo "run.sh: Xvfb did not start:" >&2
    cat "$profile/tmp/xvfb.log" >&2
    kill "$xvfb" 2>/dev/null
    exit 1
    ;;
  esac
  export DISPLAY=":$display" QT_QPA_PLATFORM=xcb
  # Mesa draws the 3D visualiser in software on the virtual display.
  export LIBGL_ALWAYS_SOFTWARE=1
  "$tools/tarvel_first_desktop" "$settings" >/dev/null
  # No session bus on the virtual display: an address that refuses at once.
  export DBUS_SESSION_BUS_ADDRESS="unix:path=$profile/tmp/no-session-bus"
  "$build/programs/tarvel/tarvel" 2> >(tee "$log" >&2) &
  app=$!
  finish() {
    wait "$app"
    status=$?
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
    exit "$status"
  }
  trap "kill -TERM $app 2>/dev/null; finish" INT TERM
  # The desktop is up once the front end is built and the display stays
  # the same for a few seconds (the splash screen gone, the skins drawn).
  for _ in $(seq 1 360); do
    grep -q "@Core Init Client" "$log" 2>/dev/null && break
    kill -0 "$app" 2>/dev/null || finish
    sleep 0.5
  done
  # The login window up: the display drawn and still.
  grab_ns=$(date +%s%N)
  still_ms=$("$tools/tarvel_grab" --wait 120 "$screenshot" | sed -n "s/^still since \([0-9]*\) ms\$/\1/p")
  kill -0 "$app" 2>/dev/null || finish
  if [ -n "$still_ms" ]; then
    up=$(awk -v a="$started_ns" -v b="$grab_ns" -v c="$still_ms" "BEGIN { printf \"%.1f\", (b - a) / 1e9 + c / 1000 }")
    echo "run.sh: the desktop is up with its login window ${up} s after the start; logging in" >&2
  else
    echo "run.sh: the desktop did not settle within 120 s; logging in all the same" >&2
  fi
  # Log in as the operator would (the login window in the middle of the
  # 1920 x 1080 display: the user name field, then the password field),
  # then take "Last Show" in the show wizard, which opens the profile'"'"'s
  # layout: the visualiser, the playbacks and the manual control.
  # (Each field replaced whole: it may hold the name of the last login.)
  xdotool mousemove 960 537 click 1
  xdotool key ctrl+a
  xdotool type --delay 20 admin
  xdotool key Tab ctrl+a
  xdotool type --delay 20 "$password"
  xdotool key Return
  # The show wizard, in the middle of the display: the orange load of its
  # logo (three of its pixels).
  shows=() hides=()
  for pixel in 760,545=e8b030 811,560=e8b030 860,580=e8b030; do
    shows+=(--shows "$pixel")
    hides+=(--hides "$pixel")
  done
  # Its "still since" line is for callers that time the display; not shown.
  if ! "$tools/tarvel_grab" --wait 120 "${shows[@]}" "$screenshot" >/dev/null; then
    echo "run.sh: the show wizard did not appear after the login within 120 s; screenshot: $screenshot" >&2
    finish
  fi
  xdotool mousemove 959 687 click 1
  # The layout opened: the wizard gone and the desktop still.
  if "$tools/tarvel_grab" --wait 120 "${hides[@]}" "$screenshot" >/dev/null; then
    echo "run.sh: screenshot of the desktop: $screenshot" >&2
  else
    echo "run.sh: the desktop did not settle within 120 s; screenshot: $screenshot" >&2
  fi
  finish
' run "$build" "$screenshot" "$profile" "$settings" "$password" "$started_ns"
