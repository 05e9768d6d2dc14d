# Sourced by scripts/test.sh and scripts/run.sh (which set $root): defines
# run_isolated, which runs a command in a private network namespace that has
# only the loopback interface, or refuses with exit code 97.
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
      echo "${0##*/}: cannot create a loopback-only network namespace (unshare --net failed); refusing to run unisolated" >&2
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

