#!/usr/bin/env bash
# Runs scripts/install-deps.sh against stand-ins of the package tools found
# first on PATH: a dpkg-query that knows only some packages (for an unknown
# name it says what the real one says, "no packages found matching NAME",
# and exits 1), an apt-get that records its arguments and exits with a
# chosen status, and a sudo, an id, a debconf-set-selections and a
# systemctl that touch nothing. Nothing is installed or changed on this
# machine.
#
#   install_deps_test.sh <install-deps.sh>
#
# Prints one line per check and "N passed, N failed"; exits 1 when any
# check failed.
set -uo pipefail
script="${1:?usage: install_deps_test.sh <install-deps.sh>}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
bin="$work/bin"
mkdir -p "$bin"

# dpkg-query -W -f=FORMAT NAME...: the packages named in $STANDIN_KNOWN (one
# "name status" a line, status e.g. "install ok installed") are printed as
# "name status"; every other name is reported on the error output, and the
# exit status is then 1, as dpkg-query does.
cat >"$bin/dpkg-query" <<'SH'
#!/usr/bin/env bash
status=0
for arg in "$@"; do
  case "$arg" in -W | --show | -f=* | --showformat=*) continue ;; esac
  line="$(grep -m1 "^$arg " "$STANDIN_KNOWN")"
  if [ -n "$line" ]; then
    echo "$line"
  else
    echo "dpkg-query: no packages found matching $arg" >&2
    status=1
  fi
done
exit "$status"
SH
# apt-get: one line of arguments per call into $STANDIN_LOG; "install"
# exits with $STANDIN_INSTALL_STATUS and then prints apt's message.
cat >"$bin/apt-get" <<'SH'
#!/usr/bin/env bash
echo "apt-get $*" >>"$STANDIN_LOG"
for arg in "$@"; do
  if [ "$arg" = install ] && [ "${STANDIN_INSTALL_STATUS:-0}" -ne 0 ]; then
    echo "E: Unable to locate package ${*: -1}" >&2
    exit "$STANDIN_INSTALL_STATUS"
  fi
done
exit 0
SH
cat >"$bin/sudo" <<'SH'
#!/usr/bin/env bash
echo "sudo $*" >>"$STANDIN_LOG.sudo"
exec "$@"
SH
cat >"$bin/id" <<'SH'
#!/usr/bin/env bash
if [ "${1:-}" = -u ]; then echo "${STANDIN_UID:-1000}"; else echo "uid=${STANDIN_UID:-1000}"; fi
SH
cat >"$bin/debconf-set-selections" <<'SH'
#!/usr/bin/env bash
cat >>"$STANDIN_LOG.debconf"
SH
cat >"$bin/systemctl" <<'SH'
#!/usr/bin/env bash
echo "systemctl $*" >>"$STANDIN_LOG.systemctl"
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

# run_case <known file> [install status]: runs the script; its output and
# exit status in $out and $status, apt-get's calls in $work/apt.log.
run_case() {
  rm -f "$work"/apt.log*
  out="$(env PATH="$bin:$PATH" STANDIN_KNOWN="$1" STANDIN_LOG="$work/apt.log" \
    STANDIN_INSTALL_STATUS="${2:-0}" bash "$script" 2>&1)"
  status=$?
}
apt_calls() { cat "$work/apt.log" 2>/dev/null; }

# Every package the script names: its list, read from the script itself.
mapfile -t all < <(bash -c "$(sed -n '/^packages=(/,/^)/p' "$script")"'
printf "%s\n" "${packages[@]}"')
check "the script names its packages (${#all[@]} names)" test "${#all[@]}" -ge 10

# No package installed: every one is installed, in the script's order.
: >"$work/none"
run_case "$work/none"
check "no package installed: exits 0 (status $status)" test "$status" -eq 0
installs="$(apt_calls | sed -n 's/^apt-get install .*--no-install-recommends //p')"
check "no package installed: installs every package" test "$installs" = "${all[*]}"
check "no package installed: apt-get runs as root through sudo for a user" \
  grep -q "^sudo apt-get install" "$work/apt.log.sudo" 2>/dev/null

if [ "${#all[@]}" -ge 10 ]; then
  # Some packages missing: the first, one in the middle and the last; one
  # more was removed with its configuration kept (not installed).
  middle=$((${#all[@]} / 2))
  last=$((${#all[@]} - 1))
  : >"$work/some"
  for i in "${!all[@]}"; do
    case "$i" in
    0 | "$middle" | "$last") ;;
    1) echo "${all[$i]} deinstall ok config-files" >>"$work/some" ;;
    *) echo "${all[$i]} install ok installed" >>"$work/some" ;;
    esac
  done
  expected="${all[0]} ${all[1]} ${all[$middle]} ${all[$last]}"
  run_case "$work/some"
  check "some packages missing: exits 0 (status $status)" test "$status" -eq 0
  check "some packages missing: updates the package lists once" test "$(apt_calls | grep -c '^apt-get update')" = 1
  installs="$(apt_calls | sed -n 's/^apt-get install .*--no-install-recommends //p')"
  check "some packages missing: installs exactly $expected (got: $installs)" test "$installs" = "$expected"
  check "some packages missing: says what it installs" grep -qF "install-deps: installing $expected" <<<"$out"

  # Every package installed: no apt-get at all, and no output.
  for p in "${all[@]}"; do echo "$p install ok installed"; done >"$work/all"
  run_case "$work/all"
  check "every package installed: exits 0 (status $status)" test "$status" -eq 0
  check "every package installed: runs no apt-get" test ! -e "$work/apt.log"
  check "every package installed: prints nothing (got: $out)" test -z "$out"

  # apt-get fails: the script fails, and apt's message is shown.
  run_case "$work/some" 100
  check "apt-get install fails: the script fails (status $status)" test "$status" -ne 0
  check "apt-get install fails: apt's message is shown" grep -qF "E: Unable to locate package ${all[$last]}" <<<"$out"
  check "apt-get install fails: the script says that the installation failed" grep -q "^install-deps: .*failed" <<<"$out"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
