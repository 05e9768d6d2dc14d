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

# shellcheck source=scripts/isolation.sh
source "$root/scripts/isolation.sh"

run_isolated ctest --test-dir "$build" --output-on-failure -j "$jobs" "$@"
