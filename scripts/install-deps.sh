#!/usr/bin/env bash
# Installs the Debian 12 packages TARVEL needs to build, run and test.
# This is the only place that names system packages. Installs only what is
# missing, so a second run does nothing.
set -euo pipefail

packages=(
  # build tools
  build-essential cmake ninja-build ccache pkg-config git
  # the layout check of every C++ file (scripts/check-format.sh, run by CI)
  clang-format
  # a fast linker for the many test executables (the default one is used without it)
  mold
  # the sanitized build (scripts/test.sh --sanitize) and fuzzing
  # (scripts/fuzz.sh): clang with its libFuzzer and sanitizer runtimes, and
  # llvm-symbolizer, which names the frames the leak suppressions match
  clang libclang-rt-14-dev llvm
  # Qt 5
  qtbase5-dev qtbase5-dev-tools qtbase5-private-dev libqt5sql5-sqlite
  # tracking formulas of IO devices
  qtscript5-dev
  # libraries
  libsodium-dev libmodbus-dev libmosquitto-dev
  # timecode input: audio streams and linear timecode decoding
  portaudio19-dev libltc-dev
  # the sound libraries under PortAudio: their message handlers
  libasound2-dev libjack-jackd2-dev
  # a font for widget screenshots of the offscreen tests
  fonts-dejavu-core
  # the seven-segment face of the desk's numbers ("Digital-7 Mono" is
  # substituted by DSEG7)
  fonts-dseg
  # the metric match of the "Arial" the About window's labels name
  fonts-liberation2
  # time zones with daylight saving for the local clock tests
  tzdata
  # peers started by the tests
  influxdb mosquitto
  # an independent MQTT client: publishes and records messages in the tests
  mosquitto-clients
  # independent protocol peers written in Python (standard library only)
  python3
  # an independent sealed-box implementation (libsodium's sealed boxes in Python)
  python3-nacl
  # Art-Net node (OLA) and the Art-Net dissector (tshark, text2pcap)
  ola tshark
  # test isolation (unshare, ip)
  util-linux iproute2
  # a display of their own for the tests that need a real X server
  xvfb
  # real X pointer events (XTEST) for the drag-and-drop test of the cue tree
  xdotool
  # a window manager (title bars, frames) for the first-window tests on Xvfb
  openbox
  # wagon schema: the compiler and runtime of the generated message classes,
  # and the independent Python reader and writer of the text format in tests
  protobuf-compiler libprotobuf-dev python3-protobuf
  # notes store: an independent SQLite client for the store's tests, and the
  # note list's font
  sqlite3 fonts-roboto
  # notes window: the editor's font (Arimo)
  fonts-croscore
  # library store: the certificate of the TLS case of the test library server
  openssl
  # dashboard canvas: the plotting widget (its Qt 5 build) and the canvas's
  # Roboto faces, compiled into the resources
  libqcustomplot-dev fonts-roboto-unhinted
  # desk accessories: an independent image library (Python's PIL) writes the
  # movie player's animated GIFs and reads the scribble pad's saved images
  python3-pil
  # intercom audio: the streaming resampler under the resampler kernel, Qt
  # Multimedia with its PulseAudio and ALSA back ends, and the independent
  # resampler and analysis the audio tests compare against
  libsoxr-dev qtmultimedia5-dev libqt5multimedia5-plugins
  sox python3-numpy
  # the SFTP client of the library upload (pscp)
  putty-tools
  # library program: the SFTP transport of its index upload, and the tests'
  # SFTP server (paramiko) with keys made by ssh-keygen
  libssh-dev python3-paramiko openssh-client
  # intercom audio tests: a private sound server with null sinks, and its
  # command-line player and recorder
  pulseaudio pulseaudio-utils
  # the 3D scene of the show: Qt 3D, and its loader of custom mesh files
  # (Wavefront OBJ, STL, PLY)
  qt3d5-dev qt3d-defaultgeometryloader-plugin
  # Mesa's software renderer (llvmpipe): the 3D scene's rendering tests
  # draw on their own Xvfb display
  libgl1-mesa-dri
  # playback program: reads recorded motion files in one streaming pass
  # (header-only JSON reader)
  rapidjson-dev
)

# One query for every package (one per package took over a second).
# dpkg-query exits 1 when any of the names was never installed (it then says
# "no packages found matching ..." on its error output); what it printed for
# the others is still the answer, so its status is not the script's.
installed="$({ dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  awk '$NF == "installed" && $(NF - 1) == "ok" { sub(/:.*/, "", $1); print $1 }')"
missing=()
for p in "${packages[@]}"; do
  if ! grep -qxF "$p" <<<"$installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO apt-get update -qq
# tshark asks whether non-root users may capture; answer no, without asking.
echo "wireshark-common wireshark-common/install-setuid boolean false" | $SUDO debconf-set-selections
if ! DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "install-deps: installing ${missing[*]} failed (apt-get's message above)" >&2
  exit 1
fi
# The influxdb package may start a system service; tests start their own.
if command -v systemctl >/dev/null 2>&1; then
  $SUDO systemctl disable --now influxdb >/dev/null 2>&1 || true
  $SUDO systemctl disable --now mosquitto >/dev/null 2>&1 || true
  $SUDO systemctl disable --now olad >/dev/null 2>&1 || true
fi
