#!/usr/bin/env bash
# run_isolated (scripts/common.sh) where the namespaces are refused, against
# stand-ins found first on PATH: an unshare that refuses the step named in
# $STANDIN_REFUSE with a message of its own, and an id that says the uid in
# $STANDIN_UID. No namespace is made and nothing is installed: common.sh is
# sourced with a checkout of stand-ins as its root.
#
#   run_isolated_test.sh <common.sh>
#
# Prints one line per check and "N passed, N failed"; exits 1 when any
# check failed.
set -uo pipefail
common="${1:?usage: run_isolated_test.sh <common.sh>}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir -p "$bin" "$work/checkout/scripts"
: >"$work/checkout/scripts/install-deps.sh"

# unshare ARGS... true: refuses when its arguments are exactly
# $STANDIN_REFUSE, saying $STANDIN_SAYS on the error output; otherwise
# succeeds without running anything.
cat >"$bin/unshare" <<'SH'
#!/usr/bin/env bash
args="$*"
if [ "${args% true}" = "$STANDIN_REFUSE" ]; then
  echo "$STANDIN_SAYS" >&2
  exit 1
fi
exit 0
SH
cat >"$bin/id" <<'SH'
#!/usr/bin/env bash
if [ "${1:-}" = -u ]; then echo "$STANDIN_UID"; else echo "uid=$STANDIN_UID"; fi
SH
chmod +x "$bin"/*

passed=0
failed=0
check() { # check <name> <condition command...>
  local name="$1"
  shift
  if "$@"; then
    echo "PASS   : $name"
    passed=$((passed + 1))
  else
    echo "FAIL!  : $name"
    failed=$((failed + 1))
  fi
}

# run_case <uid> <refused arguments> <message>: run_isolated true, its
# error output in $out and its exit status in $status.
run_case() {
  out="$(env -u TARVEL_ISOLATED PATH="$bin:$PATH" STANDIN_UID="$1" STANDIN_REFUSE="$2" STANDIN_SAYS="$3" \
    bash -c 'root="$1"; source "$2" >/dev/null; run_isolated true' run-isolated "$work/checkout" "$common" 2>&1)"
  status=$?
}
says() { grep -qF -- "$1" <<<"$out"; }

# A user whose user namespace is refused: that step is named, with
# unshare's own words and the usual causes.
run_case 1000 "--map-root-user" "unshare: unshare failed: Operation not permitted"
check "user namespace refused: exits 97 (status $status)" test "$status" -eq 97
check "user namespace refused: the step is named" says "unshare --map-root-user (the user namespace) failed"
check "user namespace refused: unshare's message is shown" says "unshare: unshare failed: Operation not permitted"
check "user namespace refused: the causes name switched-off user namespaces" says "user namespaces are switched off"
check "user namespace refused: the causes name a chroot" says "chroot"
check "user namespace refused: refuses to run unisolated" says "refusing to run unisolated"

# A user whose network namespace is refused after the user namespace.
run_case 1000 "--map-root-user --net" "unshare: unshare failed: No space left on device"
check "network namespace refused: exits 97 (status $status)" test "$status" -eq 97
check "network namespace refused: the step is named" says "unshare --map-root-user --net failed"
check "network namespace refused: unshare's message is shown" says "No space left on device"

# Root, refused the network namespace.
run_case 0 "--net" "unshare: unshare failed: Operation not permitted"
check "root refused: exits 97 (status $status)" test "$status" -eq 97
check "root refused: the step and the message are shown" \
  says "unshare --net failed: unshare: unshare failed: Operation not permitted"

# Nothing refused: the command runs (the stand-in runs nothing, so only
# the absence of a refusal is seen).
run_case 1000 "none" ""
check "nothing refused: no refusal (status $status)" test "$status" -eq 0
check "nothing refused: nothing said" test -z "$out"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
