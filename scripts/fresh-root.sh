#!/usr/bin/env bash
# Tries the README's two commands as a new user would: makes a fresh
# Debian 12 root with mmdebstrap (only the packages of a new machine, none
# of this project's), clones the committed checkout into a home in it, and
# there runs scripts/run.sh until the desktop's screenshot is written,
# starts it a second time and measures how long the desktop takes, and then
# runs scripts/test.sh; as root, or with --user as an ordinary user with
# sudo rights. Prints the time of each step. Not part of CI: it needs root,
# mmdebstrap and a Debian mirror, and takes as long as a full install and
# build.
#
#   scripts/fresh-root.sh [options] [-- ctest arguments]
#     --root DIR        the root's folder (default /var/tmp/tarvel-fresh-root):
#                       DIR/base is the root as made, made once and then
#                       used again (delete DIR for a new one); every run
#                       works on a fresh layer over it, one per user
#                       (DIR/layer/USER), so that a user's run and root's
#                       may go on at the same time
#     --keep-layer      go on with the last run's layer (its installed
#                       packages and homes) instead of a fresh one
#     --packages FILE   the packages of a new machine, one a line: a name, or
#                       a package list's line ("apt NAME VERSION" with tabs,
#                       "NAME VERSION", "NAME:ARCH", dpkg -l's "ii NAME ...");
#                       '#' starts a comment, lines of other package systems
#                       are left out; default: Debian's required packages (read
#                       only when the root is made)
#     --mirror URL      the Debian mirror (default: the one this machine's
#                       apt sources name)
#     --user NAME       run both commands as NAME, an ordinary user made with
#                       useradd -m -G sudo and passwordless sudo, from a
#                       clone in its home; default: as root from /root
#     --ccache DIR      a compiler cache read (not written) by the builds in
#                       the root; default: the root's own, empty
#     --shared DIR      the shared/ folder put beside the clone (only its
#                       tools/); default: the one beside this checkout
#     --skip-run        no run.sh steps
#     --skip-tests      no test.sh step
#     --clone NAME      the clone's folder in the home (default tarvel)
#
# The root is entered as a machine of its own, not by chroot (a chrooted
# process may not make a user namespace, which a user's run.sh and test.sh
# need): a private mount namespace whose root is the layered folder
# (pivot_root), with its own process namespace (everything started in a
# step ends with it) and host name (the root's /etc/hostname, "debian", as
# its /etc/hosts names it). Each command runs in a login shell of its user
# (runuser -l), without a display.
#
# TARVEL_JOBS is passed on (as are TARVEL_BUILD_TARGETS and ctest arguments
# after "--", for the test.sh step). The logs of each step and the desktop
# screenshots of both starts are kept in DIR/logs/USER (root's in
# DIR/logs/root); the root's making in DIR/logs. The times of the steps are
# repeated at the end.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
arguments=("$@")

target=/var/tmp/tarvel-fresh-root
keep_layer=0
packages_file=""
mirror=""
user=""
ccache_dir=""
shared="$repo/../shared"
skip_run=0
skip_tests=0
clone=tarvel
usage() {
  sed -n '12,38p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}
while [ $# -gt 0 ]; do
  case "$1" in
  --root) target="${2:?}" && shift ;;
  --keep-layer) keep_layer=1 ;;
  --packages) packages_file="$(realpath "${2:?}")" && shift ;;
  --mirror) mirror="${2:?}" && shift ;;
  --user) user="${2:?}" && shift ;;
  --ccache) ccache_dir="$(realpath "${2:?}")" && shift ;;
  --shared) shared="${2:?}" && shift ;;
  --skip-run) skip_run=1 ;;
  --skip-tests) skip_tests=1 ;;
  --clone) clone="${2:?}" && shift ;;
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
  echo "fresh-root: needs root (mmdebstrap, namespaces and mounts); try: sudo $0 ${arguments[*]}" >&2
  exit 1
fi
case "$user" in
"" | [a-z_]*) ;;
*)
  echo "fresh-root: --user $user is not a user name useradd takes" >&2
  exit 2
  ;;
esac
if [ "$user" = root ]; then user=""; fi
for tool in mmdebstrap unshare mount git; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "fresh-root: $tool is missing on this machine (a host tool: apt-get install mmdebstrap)" >&2
    exit 1
  fi
done
if [ -n "$packages_file" ] && [ ! -r "$packages_file" ]; then
  echo "fresh-root: cannot read the package list $packages_file" >&2
  exit 1
fi
if [ -n "$ccache_dir" ] && [ ! -d "$ccache_dir" ]; then
  echo "fresh-root: the compiler cache $ccache_dir is not a folder" >&2
  exit 1
fi
target="$(realpath -m "$target")"

# Everything below runs in a private mount namespace: the root's layer and
# mounts go with it, however the script ends.
if [ "${TARVEL_FRESH_ROOT_NAMESPACE:-}" != "$target" ]; then
  exec env TARVEL_FRESH_ROOT_NAMESPACE="$target" unshare --mount --propagation private -- bash "$0" "${arguments[@]}"
fi

stamp() { date +%s.%N; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
say() { echo "fresh-root: $*" >&2; }

base="$target/base"
layer="$target/layer/${user:-root}"
merged="$target/merged/${user:-root}"
logs="$target/logs"
mkdir -p "$target" "$logs"

# enter <folder> <command...>: runs a command as root inside the root in the
# folder, entered as described above. The command is a child of the
# namespace's first process, so that a signal to the caller's process group
# reaches it as Ctrl-C would.
enter() {
  local dir=$1
  shift
  unshare --mount --pid --fork --uts --propagation private -- bash -c '
    set -e
    dir=$1 cache=$2
    shift 2
    mount --bind "$dir" "$dir"
    mount -t proc proc "$dir/proc"
    mount -t sysfs sysfs "$dir/sys"
    mount --bind /dev "$dir/dev"
    mount -t devpts -o newinstance,ptmxmode=0666,mode=0620,gid=5 devpts "$dir/dev/pts"
    mount -t tmpfs -o mode=1777 tmpfs "$dir/dev/shm"
    mount -t tmpfs -o mode=0755 tmpfs "$dir/run"
    mkdir -m 1777 "$dir/run/lock"
    if [ -n "$cache" ]; then
      mkdir -p "$dir/var/cache/tarvel-ccache"
      mount --bind -o ro "$cache" "$dir/var/cache/tarvel-ccache"
    fi
    cd "$dir"
    pivot_root . .
    umount -l .
    cd /
    hostname "$(cat /etc/hostname)"
    status=0
    "$@" || status=$?
    exit "$status"' enter "$dir" "$ccache_dir" "$@"
}

# The names of a package list in any of the forms --packages takes.
package_names() {
  sed 's/#.*//' "$1" | awk '
    /\t/ { split($0, f, "\t"); if (f[1] == "apt") print f[2]; else if (f[2] ~ /^[0-9]/) print f[1]; next }
    NF >= 3 && $1 ~ /^[a-z][a-zA-Z]$/ { if ($1 ~ /^[hi]i$/) print $2; next }
    NF >= 1 { print $1 }' | sed 's/:.*//' | { grep -E '^[a-z0-9][a-z0-9+.-]+$' || true; } | sort -u
}

# The root as made: minimal Debian 12, the new machine's packages, the
# files a Debian 12 installation writes (host name "debian", localhost on
# 127.0.0.1 and ::1). Made in a folder of its own and renamed when done;
# by one run, while any other waits.
exec 7>"$target/base.lock"
flock 7
if [ ! -d "$base/etc" ]; then
  if [ -z "$mirror" ]; then
    mirror="$(cat /etc/apt/sources.list.d/*.sources /etc/apt/sources.list 2>/dev/null |
      awk '/^URIs:/ && $2 ~ /\/debian\/?$/ { print $2; exit }
           /^deb / && $0 ~ /\/debian\/? / { for (i = 2; i <= NF; i++) if ($i ~ /^[a-z]+:\/\//) { print $i; exit } }' || true)"
  fi
  if [ -z "$mirror" ]; then
    say "no Debian mirror in this machine's apt sources; give one with --mirror"
    exit 1
  fi
  mirror="${mirror%/}"
  security="${mirror%/debian}/debian-security"
  making="$base.making"
  rm -rf "$making"
  say "making the root $base from $mirror (bookworm)"
  t0=$(stamp)
  mmdebstrap --variant=required bookworm "$making" \
    "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
    "deb $security bookworm-security main" >"$logs/mmdebstrap.log" 2>&1 || {
    tail -20 "$logs/mmdebstrap.log" >&2
    say "mmdebstrap failed (log: $logs/mmdebstrap.log)"
    exit 1
  }
  echo debian >"$making/etc/hostname"
  cat >"$making/etc/hosts" <<'HOSTS'
127.0.0.1	localhost
127.0.1.1	debian

# The following lines are desirable for IPv6 capable hosts
::1     localhost ip6-localhost ip6-loopback
ff02::1 ip6-allnodes
ff02::2 ip6-allrouters
HOSTS
  cp -L /etc/resolv.conf "$making/etc/resolv.conf" 2>/dev/null || true
  if [ -n "$packages_file" ]; then
    package_names "$packages_file" >"$making/tmp/new-machine-packages"
    # Names the mirror does not have (packages of other sources) are left
    # out and listed.
    if ! ccache_dir="" enter "$making" bash -c '
      set -e
      export DEBIAN_FRONTEND=noninteractive
      apt-get update -qq
      mapfile -t names </tmp/new-machine-packages
      apt-cache show "${names[@]}" 2>/dev/null | sed -n "s/^Package: //p" | sort -u >/tmp/known
      missing=$(comm -23 /tmp/new-machine-packages /tmp/known | tr "\n" " ")
      echo "packages of the list: ${#names[@]}; not on the mirror, left out: ${missing:-none}"
      mapfile -t known </tmp/known
      apt-get install -y -qq --no-install-recommends "${known[@]}"
      apt-get clean
      rm -rf /var/lib/apt/lists/* /tmp/known /tmp/new-machine-packages
      echo "packages installed in the root: $(dpkg-query -W -f="\${db:Status-Abbrev}\n" | grep -c "^ii")"
    ' >"$logs/packages.log" 2>&1; then
      tail -20 "$logs/packages.log" >&2
      say "installing the new machine's packages failed (log: $logs/packages.log)"
      exit 1
    fi
    grep -E "^packages " "$logs/packages.log" | sed 's/^/fresh-root: /' >&2
  fi
  mv "$making" "$base"
  root_made="root made in $(elapsed "$t0" "$(stamp)") s"
  say "$root_made"
fi

flock -u 7

# The layer this run works on, over the root as made; one run at a time
# on it.
mkdir -p "$target/layer"
exec 8>"$layer.lock"
if ! flock -n 8; then
  say "another run works on the layer $layer; nothing was changed"
  exit 1
fi
if [ "$keep_layer" = 0 ] || [ ! -d "$layer/upper" ]; then
  rm -rf "$layer"
fi
mkdir -p "$layer/upper" "$layer/work" "$merged"
mount -t overlay overlay -o "lowerdir=$base,upperdir=$layer/upper,workdir=$layer/work" "$merged"
cp -L /etc/resolv.conf "$merged/etc/resolv.conf" 2>/dev/null || true

if [ -n "$ccache_dir" ]; then
  # Read only: a build in the root takes what it finds and stores nothing,
  # so the cache stays the caller's, whoever builds there.
  cat >"$merged/etc/ccache.conf" <<'CONF'
cache_dir = /var/cache/tarvel-ccache
read_only = true
temporary_dir = /tmp
CONF
fi

t0=$(stamp)
steps="$logs/${user:-root}"
rm -rf "$steps"
mkdir -p "$steps"
summary=()
[ -z "${root_made:-}" ] || summary+=("$root_made")
report() { # report <line>: says it now and again at the end
  say "$1"
  summary+=("$1")
}
if [ -n "$user" ]; then
  # An ordinary user with sudo rights, as a new machine's first user is.
  if ! enter "$merged" bash -c '
    set -e
    user=$1
    if ! command -v sudo >/dev/null; then
      apt-get update -qq
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends sudo
      echo "installed sudo"
    fi
    id "$user" >/dev/null 2>&1 || useradd -m -G sudo -s /bin/bash "$user"
    echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"/etc/sudoers.d/90-$user"
    chmod 440 "/etc/sudoers.d/90-$user"
  ' user "$user" >"$steps/user.log" 2>&1; then
    cat "$steps/user.log" >&2
    say "could not make the user $user in the root (log: $steps/user.log)"
    exit 1
  fi
  home="/home/$user"
  owner="$(awk -F: -v u="$user" '$1 == u { print $3 ":" $4 }' "$merged/etc/passwd")"
  report "the user $user ($owner) with passwordless sudo, groups: $(awk -F: -v u="$user" '$4 ~ ("(^|,)" u "(,|$)") { printf "%s ", $1 }' "$merged/etc/group")"
else
  home=/root
  owner=0:0
fi

# A clean clone of the committed checkout (uncommitted changes stay out),
# with shared/ beside it holding the tools the scripts use.
dest="$merged$home/$clone"
rm -rf "$dest" "$merged$home/shared"
git clone -q --no-hardlinks "$repo" "$dest"
head="$(git -C "$repo" rev-parse HEAD)"
git -C "$dest" checkout -q "$head" 2>/dev/null || git -C "$dest" checkout -q --detach "$head"
changed="$(git -C "$repo" status --porcelain | wc -l)"
left_out=""
[ "$changed" -eq 0 ] || left_out=", $changed uncommitted changes of the checkout left out"
if [ -d "$shared/tools" ]; then
  mkdir -p "$merged$home/shared"
  cp -a "$shared/tools" "$merged$home/shared/tools"
else
  say "no shared/tools beside the checkout ($shared): the clone has no shared/ beside it"
fi
chown -R "$owner" "$dest" "$merged$home/shared" 2>/dev/null || chown -R "$owner" "$dest"
report "clone of $(git -C "$repo" rev-parse --short HEAD) ($(git -C "$repo" rev-parse --abbrev-ref HEAD)) in $home/$clone$left_out; set up in $(elapsed "$t0" "$(stamp)") s"
report "the root is entered through a private mount namespace and pivot_root (own process and host name namespaces), as ${user:-root} in a login shell (runuser -l)"

run_as="${user:-root}"
env_names=LANG
[ -z "${TARVEL_JOBS:-}" ] || env_names+=,TARVEL_JOBS
[ -z "${TARVEL_BUILD_TARGETS:-}" ] || env_names+=,TARVEL_BUILD_TARGETS
# in_root <command text>: the command in the clone, in the user's login shell.
in_root() {
  enter "$merged" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb LANG=C.UTF-8 ${TARVEL_JOBS:+TARVEL_JOBS="$TARVEL_JOBS"} \
    ${TARVEL_BUILD_TARGETS:+TARVEL_BUILD_TARGETS="$TARVEL_BUILD_TARGETS"} \
    runuser -l "$run_as" -w "$env_names" -c "cd ~/$clone && $1"
}

# start_desktop <log name>: runs scripts/run.sh in a session of its own
# until it reports the desktop's screenshot (or ends, or 60 minutes pass),
# then ends it as Ctrl-C would. Prints the seconds to the desktop with its
# login window and to the screenshot of the opened layout; fails when
# there was no screenshot or the local broker ended by itself.
start_desktop() {
  local log="$steps/$1.log" t0 pid status=0 up=""
  t0=$(stamp)
  : >"$log"
  setsid bash -c "$(declare -f enter in_root); $(declare -p merged clone env_names run_as ccache_dir); in_root 'exec scripts/run.sh'" \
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
  cp "$dest/build/run-desktop.png" "$steps/$1.png" 2>/dev/null || true
  if [ "$status" -ne 0 ]; then
    tail -30 "$log" >&2
    say "$1: no desktop screenshot after $seconds s (log: $log)"
    return 1
  fi
  local ended
  ended=$(grep -c "ended by itself" "$log" || true)
  echo "desktop up after ${up:-?} s, layout screenshot after $seconds s ($steps/$1.png)"
  if [ "$ended" -gt 0 ]; then
    grep -m3 "ended by itself" "$log" | sed 's/^/    /'
    echo "    the local broker ended by itself $ended times (log: $log)"
    return 1
  fi
}

failed=0
if [ "$skip_run" = 0 ]; then
  say "scripts/run.sh as ${user:-root} (install, build, desktop)"
  if first=$(start_desktop run-first); then
    report "first run.sh: $first"
  else
    report "first run.sh failed: $first"
    failed=1
  fi
  if [ -f "$dest/build/build.ninja" ]; then
    if second=$(start_desktop run-second); then
      report "second start: $second"
    else
      report "second start failed: $second"
      failed=1
    fi
    up=$(sed -n 's/^desktop up after \([0-9.]*\) s.*/\1/p' <<<"$second")
    if [ -n "$up" ] && awk -v s="$up" 'BEGIN { exit !(s > 5) }'; then
      report "second start: the desktop took more than 5 s"
      failed=1
    fi
  fi
fi
if [ "$skip_tests" = 0 ]; then
  say "scripts/test.sh as ${user:-root}"
  t0=$(stamp)
  quoted=""
  [ ${#test_args[@]} -eq 0 ] || quoted="$(printf ' %q' "${test_args[@]}")"
  if in_root "scripts/test.sh$quoted" >"$steps/test.log" 2>&1 </dev/null; then
    report "scripts/test.sh passed in $(elapsed "$t0" "$(stamp)") s: $(grep -E "tests passed" "$steps/test.log" | tail -1)"
  else
    tail -40 "$steps/test.log" >&2
    report "scripts/test.sh failed after $(elapsed "$t0" "$(stamp)") s: $(grep -E "tests passed" "$steps/test.log" | tail -1) (log: $steps/test.log)"
    failed=1
  fi
  # A failing test is run once more (scripts/test.sh); those that passed
  # only then are named too.
  retried="$(sed -nE 's/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: ([^ ]+) .*\*\*\*(Failed|Timeout|Exception).*/\1/p' "$steps/test.log" | sort -u | tr '\n' ' ')"
  [ -z "$retried" ] || report "tests that failed a first try: $retried"
fi
say "summary (logs in $steps):"
for line in "${summary[@]}"; do echo "  $line" >&2; done
exit "$failed"
