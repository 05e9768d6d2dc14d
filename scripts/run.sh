#!/usr/bin/env bash
# Installs what is missing, builds, and starts the server program on the demo
# show (resources/demo: simulated hoists, one MQTT IO device, every address
# 127.0.0.1) with a private profile in the build tree, inside a private
# network namespace that has only the loopback interface. Ctrl-C ends it
# cleanly (final backup, lock released).
#
#   scripts/run.sh
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

# shellcheck source=scripts/common.sh
source scripts/common.sh
build="${TARVEL_BUILD_DIR:-$root/build}"
cmake --preset ci -B "$build" >/dev/null
cmake --build "$build" --parallel "$jobs" --target tarvel_server

# The private profile: own HOME, XDG folders and temporary folder.
profile="$build/run-profile"
mkdir -p "$profile"/{home,config/Ostrik,data,cache,runtime,tmp}
chmod 700 "$profile/runtime"
cp "$root/resources/demo/demo.kx" "$profile/demo.kx"
settings="$profile/config/Ostrik/Tar-Vel.conf"
if [ ! -f "$settings" ]; then
  cat >"$settings" <<CONF
[appsettings]
default="{\n    \"mqtt-broker-active\": true\n}\n"
server-last-backup=$profile/demo.kx
CONF
fi

export HOME="$profile/home" XDG_CONFIG_HOME="$profile/config" XDG_DATA_HOME="$profile/data" \
       XDG_CACHE_HOME="$profile/cache" XDG_RUNTIME_DIR="$profile/runtime" TMPDIR="$profile/tmp"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
  echo "run.sh: no display; the server runs offscreen (Ctrl-C ends it)" >&2
fi

echo "run.sh: TARVEL Server on the demo show, show link on port 1025 of this namespace's loopback" >&2
run_isolated "$build/programs/server/tarvel_server"
