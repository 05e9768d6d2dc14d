#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test inside a private
# network namespace that has only the loopback interface, so no test can
# reach any machine but this one whatever address a device is given.
#
#   scripts/test.sh [ctest arguments...]     e.g. scripts/test.sh -L unit
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

bash scripts/install-deps.sh

export CCACHE_BASEDIR="$root"
export CCACHE_SLOPPINESS="time_macros,include_file_mtime,include_file_ctime"
export CCACHE_NOHASHDIR=1
build="${TARVEL_BUILD_DIR:-$root/build}"
# TARVEL_JOBS caps the build and test parallelism (default: every core).
jobs="${TARVEL_JOBS:-$(nproc)}"

cmake --preset ci -B "$build" >/dev/null
# TARVEL_BUILD_TARGETS limits the build to some targets (while working on them).
if [ -n "${TARVEL_BUILD_TARGETS:-}" ]; then
  # shellcheck disable=SC2086
  cmake --build "$build" --parallel "$jobs" --target $TARVEL_BUILD_TARGETS
else
  cmake --build "$build" --parallel "$jobs"
fi

# The namespace: our own shared tool when it is beside the checkout,
# otherwise the same steps here.
isolated="$root/../shared/tools/isolated"
run_isolated() {
  if [ "${TARVEL_ISOLATED:-}" = 1 ]; then
    "$@"
  elif [ -x "$isolated" ]; then
    "$isolated" "$@"
  else
    local unshare_args=(--net)
    if [ "$(id -u)" -ne 0 ]; then unshare_args=(--map-root-user --net); fi
    if ! unshare "${unshare_args[@]}" true 2>/dev/null; then
      echo "test.sh: cannot create a loopback-only network namespace (unshare --net failed); refusing to run tests unisolated" >&2
      exit 97
    fi
    unshare "${unshare_args[@]}" -- bash -c '
      set -e
      ip link set lo up
      ip link set lo multicast on
      ip route add 224.0.0.0/4 dev lo
      ip route add broadcast 255.255.255.255 dev lo table local 2>/dev/null || ip route add 255.255.255.255/32 dev lo
      export TARVEL_ISOLATED=1
      exec "$@"' isolated "$@"
  fi
}

run_isolated ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
