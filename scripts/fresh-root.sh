#!/usr/bin/env bash
# Tries the README's two commands as a new user would: makes a fresh
# Debian 12 root with mmdebstrap (only the packages of a new machine, none
# of this project's), copies the checkout into it, and as root inside it
# (chroot, stock /etc/hosts) runs scripts/run.sh until the desktop's
# screenshot is written, starts it a second time and measures how long
# the desktop takes, and then runs scripts/test.sh. Prints the time of
# each step. Not part of CI: it needs root, mmdebstrap and a Debian mirror,
# and takes as long as a full install and build.
#
#   scripts/fresh-root.sh [options]
#     --root DIR        the root to make (default /var/tmp/tarvel-fresh-root);
#                       one that exists already is used as it is
#     --packages FILE   the packages of a new machine, one name a line ('#'
#                       starts a comment); default: Debian's minimal root
#     --mirror URL      the Debian mirror (default: the one this machine's
#                       apt sources name)
#     --ccache DIR      a compiler cache shared with the root (bind-mounted as
#                       the root's cache); default: the root's own, empty
#     --skip-run        no run.sh steps
#     --skip-tests      no test.sh step
#     --copy NAME       the checkout's folder in the root's home (default
#                       tarvel); a copy is made afresh, without build folders
#
# TARVEL_JOBS is passed on (as are TARVEL_BUILD_TARGETS and ctest arguments
# after "--", for the test.sh step). The root's outputs stay in it: the
# screenshot at DIR/root/NAME/build/run-desktop.png, the logs of each step
# in DIR.logs (one file per step).
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"

target=/var/tmp/tarvel-fresh-root
packages_file=""
mirror=""
ccache_dir=""
skip_run=0
skip_tests=0
copy=tarvel
usage() {
  sed -n '11,23p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
  --root) target="${2:?}" && shift ;;
  --packages) packages_file="${2:?}" && shift ;;
  --mirror) mirror="${2:?}" && shift ;;
  --ccache) ccache_dir="${2:?}" && shift ;;
  --skip-run) skip_run=1 ;;
  --skip-tests) skip_tests=1 ;;
  --copy) copy="${2:?}" && shift ;;
  --) shift && break ;;
  -h | --help) usage ;;
  *)
    echo "fresh-root: unknown argument $1" >&2
    usage
    ;;
  esac
  shift
done
test_args=("$@")

if [ "$(id -u)" -ne 0 ]; then
  echo "fresh-root: needs root (mmdebstrap, chroot and mounts)" >&2
  exit 1
fi
for tool in mmdebstrap chroot mount; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "fresh-root: $tool is missing on this machine (a host tool: apt-get install mmdebstrap)" >&2
    exit 1
  fi
done

# The mirror of this machine's sources (deb822 or one-line form).
if [ -z "$mirror" ]; then
  mirror="$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
    awk '/^URIs:/ && $2 ~ /\/debian\/?$/ { print $2; exit }
         /^deb / && $0 ~ /\/debian\/? / { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' || true)"
fi
if [ -z "$mirror" ]; then
  echo "fresh-root: no Debian mirror in this machine's apt sources; give one with --mirror" >&2
  exit 1
fi
mirror="${mirror%/}"
security="${mirror%/debian}/debian-security"

logs="$target.logs"
mkdir -p "$logs"
stamp() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

if [ ! -d "$target/etc" ]; then
  include=""
  if [ -n "$packages_file" ]; then
    include="$(sed 's/#.*//' "$packages_file" | tr -s ' \t' '\n\n' | sed '/^$/d' | sort -u | paste -sd, -)"
  fi
  echo "fresh-root: making $target from $mirror (bookworm)" >&2
  t0=$(stamp)
  mmdebstrap --variant=apt ${include:+--include="$include"} bookworm "$target" \
    "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
    "deb $security bookworm-security main" >"$logs/mmdebstrap.log" 2>&1 || {
    tail -20 "$logs/mmdebstrap.log" >&2
    echo "fresh-root: mmdebstrap failed (log: $logs/mmdebstrap.log)" >&2
    exit 1
  }
  echo "fresh-root: root made in $(elapsed "$t0" "$(stamp)") s" >&2
  # The hosts file a Debian 12 installation writes: localhost is 127.0.0.1
  # and ::1.
  cat >"$target/etc/hosts" <<'HOSTS'
127.0.0.1	localhost
127.0.1.1	debian

# The following lines are desirable for IPv6 capable hosts
::1     localhost ip6-localhost ip6-loopback
ff02::1 ip6-allnodes
ff02::2 ip6-allrouters
HOSTS
  echo debian >"$target/etc/hostname"
fi
# Name resolution for apt inside the root.
cp -L /etc/resolv.conf "$target/etc/resolv.conf" 2>/dev/null || true

# The checkout, afresh: the files git knows (committed or not), no build.
dest="$target/root/$copy"
rm -rf "$dest"
mkdir -p "$dest"
git -C "$repo" ls-files -z --cached --others --exclude-standard |
  (cd "$repo" && xargs -0 tar --no-recursion -cf - 2>/dev/null) | tar -xf - -C "$dest"

mounted=()
mount_in() { # mount_in <mount arguments...> <point inside the root>
  local point="$target${*: -1}"
  mkdir -p "$point"
  mount "${@:1:$#-1}" "$point"
  mounted=("$point" "${mounted[@]}")
}
cleanup() {
  for point in "${mounted[@]}"; do umount -l "$point" 2>/dev/null || true; done
}
trap cleanup EXIT
mount_in -t proc proc /proc
mount_in -t sysfs sysfs /sys
mount_in --bind /dev /dev
mount_in -t devpts -o newinstance,ptmxmode=0666 devpts /dev/pts
mount_in -t tmpfs tmpfs /dev/shm
if [ -n "$ccache_dir" ]; then
  mkdir -p "$ccache_dir"
  mount_in --bind "$ccache_dir" /root/.cache/ccache
fi

in_root() { # in_root <log name> <command text>
  chroot "$target" /usr/bin/env -i HOME=/root USER=root LOGNAME=root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${TARVEL_JOBS:+TARVEL_JOBS="$TARVEL_JOBS"} ${TARVEL_BUILD_TARGETS:+TARVEL_BUILD_TARGETS="$TARVEL_BUILD_TARGETS"} \
    bash -c "cd /root/$copy && $2" >"$logs/$1.log" 2>&1 </dev/null
}

# start_desktop <log name>: runs scripts/run.sh in a session of its own
# until it reports the desktop's screenshot (or ends, or 60 minutes pass),
# then ends it as Ctrl-C would. Prints the seconds to the desktop with its
# login window and to the screenshot of the opened layout.
start_desktop() {
  local log="$logs/$1.log" t0 pid status=0 up=""
  t0=$(stamp)
  setsid bash -c 'exec "$@"' start chroot "$target" /usr/bin/env -i HOME=/root USER=root LOGNAME=root \
    TERM=dumb LANG=C.UTF-8 PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    ${TARVEL_JOBS:+TARVEL_JOBS="$TARVEL_JOBS"} bash -c "cd /root/$copy && exec scripts/run.sh" \
    >"$log" 2>&1 </dev/null &
  pid=$!
  local deadline=$(($(date +%s) + 3600))
  while ! grep -q "^run.sh: screenshot of the desktop" "$log"; do
    if [ -z "$up" ] && grep -q "^run.sh: the desktop is up" "$log"; then
      up=$(sed -n 's/^run.sh: the desktop is up with its login window \([0-9.]*\) s after the start.*/\1/p' "$log")
    fi
    if ! kill -0 "$pid" 2>/dev/null || [ "$(date +%s)" -gt "$deadline" ]; then
      status=1
      break
    fi
    sleep 0.2
  done
  local seconds
  seconds=$(elapsed "$t0" "$(stamp)")
  kill -INT -- "-$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    tail -30 "$log" >&2
    echo "fresh-root: $1: no desktop screenshot after $seconds s (log: $log)" >&2
    return 1
  fi
  echo "desktop up after ${up:-?} s, layout screenshot after $seconds s"
}

failed=0
if [ "$skip_run" = 0 ]; then
  echo "fresh-root: scripts/run.sh (install, build, desktop)" >&2
  if first=$(start_desktop run-first); then
    echo "fresh-root: first run.sh: $first" >&2
    if second=$(start_desktop run-second); then
      echo "fresh-root: second start: $second" >&2
    else
      failed=1
    fi
  else
    failed=1
  fi
  echo "fresh-root: screenshot: $dest/build/run-desktop.png" >&2
fi
if [ "$skip_tests" = 0 ]; then
  echo "fresh-root: scripts/test.sh" >&2
  t0=$(stamp)
  quoted=""
  [ ${#test_args[@]} -eq 0 ] || quoted="$(printf ' %q' "${test_args[@]}")"
  if in_root test "scripts/test.sh$quoted"; then
    echo "fresh-root: scripts/test.sh passed in $(elapsed "$t0" "$(stamp)") s" >&2
  else
    tail -40 "$logs/test.log" >&2
    echo "fresh-root: scripts/test.sh failed after $(elapsed "$t0" "$(stamp)") s (log: $logs/test.log)" >&2
    failed=1
  fi
fi
exit "$failed"
