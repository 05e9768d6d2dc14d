#!/bin/sh
# Runs one test executable with its own temporary HOME, settings, data and
# temp folders, so no test touches a real user's settings or another test's
# files. Removed afterwards.
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tarvel-test.XXXXXX") || exit 1
trap 'rm -rf "$tmp"' EXIT INT TERM
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime" "$tmp/tmp"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
       XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" TMPDIR="$tmp/tmp"
export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
# Audio probing (PortAudio) must not start a JACK server of the machine: a
# test never leaves a sound server behind. The ALSA and JACK lines printed
# while probing a machine with no sound card are only stderr noise.
export JACK_NO_START_SERVER=1
"$@"
