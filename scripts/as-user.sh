# shellcheck shell=bash disable=SC2154
# Sourced by scripts/run.sh and scripts/test.sh, with $root set to the
# checkout, before they write anything: who builds and runs, and whether
# the build folder is theirs to write.

# run_as_sudo_user SCRIPT ARGS...: under sudo (root, with SUDO_USER naming
# the user who called it) in that user's checkout, installs the missing
# packages as root, the only thing root is needed for, and runs the script
# again as that user, so that the build folder and the profile stay the
# user's. In a checkout of root's own it goes on as root; in another user's
# it refuses. Returns at once when not under sudo.
run_as_sudo_user() {
  local script=$1
  shift
  if [ "$(id -u)" -ne 0 ] || [ -z "${SUDO_USER:-}" ] || [ "$SUDO_USER" = root ]; then
    return 0
  fi
  local entry home uid owner
  entry="$(getent passwd "$SUDO_USER" || true)"
  home="$(cut -d: -f6 <<<"$entry")"
  uid="$(cut -d: -f3 <<<"$entry")"
  owner="$(stat -c %u "$root")"
  if [ -z "$entry" ] || [ -z "$home" ] || [ -z "$uid" ]; then
    echo "$script: run under sudo for the user \"$SUDO_USER\", who is not in the user database; nothing was changed. Run scripts/$script without sudo." >&2
    exit 1
  fi
  if [ "$owner" != "$uid" ]; then
    [ "$owner" -ne 0 ] || return 0
    echo "$script: run under sudo by $SUDO_USER, but the checkout $root belongs to $(stat -c %U "$root"); nothing was changed. Run scripts/$script as $(stat -c %U "$root"), without sudo." >&2
    exit 1
  fi
  bash "$root/scripts/install-deps.sh"
  echo "$script: under sudo: packages checked as root; building and running as $SUDO_USER" >&2
  local runtime=()
  if [ -d "/run/user/$uid" ] && [ "$(stat -c %u "/run/user/$uid")" = "$uid" ]; then
    runtime=(XDG_RUNTIME_DIR="/run/user/$uid")
  fi
  exec env -u SUDO_USER -u SUDO_UID -u SUDO_GID -u SUDO_COMMAND -u XDG_RUNTIME_DIR -u MAIL \
    HOME="$home" USER="$SUDO_USER" LOGNAME="$SUDO_USER" "${runtime[@]}" \
    runuser -u "$SUDO_USER" -- bash "$root/scripts/$script" "$@"
}

# require_own_folder SCRIPT FOLDER: a user other than root must own the
# folder and everything in it (a run as root leaves files there that the
# user cannot replace), or be able to make it; otherwise the script ends
# here, saying which file is whose and how to give the folder back.
require_own_folder() {
  local script=$1 folder=$2 uid name
  uid="$(id -u)"
  [ "$uid" -ne 0 ] || return 0
  name="$(id -un)"
  if [ -e "$folder" ]; then
    local foreign
    foreign="$(find "$folder" ! -user "$uid" -print -quit 2>/dev/null)"
    [ -n "$foreign" ] || return 0
    echo "$script: the build folder $folder holds files $name cannot replace ($foreign belongs to $(stat -c %U "$foreign"); a run as root leaves such files); nothing was changed. Give the folder back to $name: sudo chown -R $name: $(printf %q "$folder")" >&2
    exit 1
  fi
  local parent
  parent="$(dirname "$folder")"
  while [ ! -e "$parent" ]; do parent="$(dirname "$parent")"; done
  if [ ! -w "$parent" ]; then
    echo "$script: cannot make the build folder $folder: $parent belongs to $(stat -c %U "$parent") and $name may not write there; nothing was changed. Use a checkout of your own, or give this one to $name: sudo chown -R $name: $(printf %q "$parent")" >&2
    exit 1
  fi
}
