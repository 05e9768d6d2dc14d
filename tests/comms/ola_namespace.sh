#!/usr/bin/env bash
# ola_namespace.sh TEST_BINARY TEST_FUNCTION
# Runs one function of a test binary inside a network namespace of its own
# with OLA's daemon (olad) as an independent Art-Net node beside it.
#
# olad refuses to run as root and skips loopback interfaces, so it runs as the
# package's "olad" user and binds to a veth interface holding 127.0.0.2/8;
# broadcasts are routed over lo, so nothing leaves the namespace. Only the
# Art-Net plugin is enabled. olad is stopped by its pid.
set -euo pipefail
binary="$1"
function="$2"
exec unshare --net -- bash -s "$binary" "$function" <<'INNER'
set -euo pipefail
binary="$1"
function="$2"
ip link set lo up
ip route add broadcast 255.255.255.255 dev lo table local 2>/dev/null || ip route add 255.255.255.255/32 dev lo
ip link add olaveth0 type veth peer name olaveth1
ip addr add 127.0.0.2/8 dev olaveth0
ip link set olaveth0 up
ip link set olaveth1 up

# Outside the test's private temporary folder, which olad's user cannot enter.
conf="$(mktemp -d /tmp/tarvel-ola.XXXXXX)"
for plugin in dummy e131 espnet gpio karate kinet milinst opendmx openpixelcontrol osc pathport renard \
              sandnet shownet spi stageprofi usbdmx usbserial uartdmx ftdidmx dmx4linux nanoleaf; do
  echo "enabled = false" > "$conf/ola-$plugin.conf"
done
cat > "$conf/ola-artnet.conf" <<CONF
enabled = true
ip = 127.0.0.2
always_broadcast = true
use_limited_broadcast = true
CONF
chown -R olad "$conf"
chmod 755 "$conf"

runuser -u olad -- olad -c "$conf" --no-http --no-register-with-dns-sd -l 2 > "$conf/olad.log" 2>&1 &
olad_pid=$!
cleanup() {
  kill "$olad_pid" 2>/dev/null || true
  wait "$olad_pid" 2>/dev/null || true
  rm -rf "$conf"
}
trap cleanup EXIT

# Ready when its RPC port answers.
for _ in $(seq 1 100); do
  if ola_dev_info >/dev/null 2>&1; then break; fi
  sleep 0.1
done
status=0
TARVEL_OLA_NAMESPACE=1 "$binary" "$function" || status=$?
if [ "$status" -ne 0 ]; then
  echo "--- olad log" >&2
  tail -n 40 "$conf/olad.log" >&2 || true
fi
exit "$status"
INNER
