# The Wine work folder: where the user that runs Wine finds everything it
# runs or reads (its copies of the scripts and built programs, the updater
# files, its Wine prefixes, its home) and leaves what it makes. It lives
# outside the checkout, since a clone inside a folder only its owner may
# enter (a home folder of mode 0700, a mktemp -d folder) is out of that
# user's reach; callers copy what it made (logs, screenshots) back into
# build/. Sourced, never run; needs SOURCE_DIR. Run as a script:
#   bash e2e/work_folder.sh --check   makes the folder, checks that the Wine
#                                     user can run programs there, says what
#                                     to do in one line when it cannot
#   bash e2e/work_folder.sh --remove  removes the folder (./dev clean)

E2E_USER=quenlith-e2e

# /tmp/quenlith-e2e.NAME.HASH, named after the checkout (two checkouts never
# share one) and emptied at each boot with /tmp; the prefixes in it stay warm
# from run to run until then. QUENLITH_E2E_WORK picks another place.
e2e_work_root() {
  local source hash
  source=$(cd "$SOURCE_DIR" && pwd -P)
  hash=$(printf '%s' "$source" | sha256sum | cut -c1-10)
  printf '%s\n' "${QUENLITH_E2E_WORK:-/tmp/quenlith-e2e.$(basename "$source").$hash}"
}

# The one that runs Wine: the e2e user when started as root, else oneself.
e2e_owner() { if [ "$(id -u)" = 0 ]; then printf '%s\n' "$E2E_USER"; else id -un; fi; }

# Makes the work folder, or takes the one there when it is a folder (no link)
# of the one that runs Wine: in a folder that anyone may write to, a folder
# of someone else under this name could hand them what runs there.
e2e_make_work_root() {
  local root owner
  root=$(e2e_work_root)
  owner=$(e2e_owner)
  if [ ! -e "$root" ] && [ ! -L "$root" ]; then
    mkdir -m 0700 "$root" || return 1
    [ "$(id -u)" != 0 ] || chown -h "$owner:" "$root" || return 1
  fi
  if [ -L "$root" ] || [ ! -d "$root" ] || [ "$(stat -c %U "$root")" != "$owner" ]; then
    printf '%s is not a folder of %s: remove it, or set QUENLITH_E2E_WORK to a folder of your choice\n' "$root" "$owner" >&2
    return 1
  fi
}

# Whether the one that runs Wine can run a program in the work folder: Wine
# maps every Windows program and DLL it runs from there, which a file system
# mounted noexec refuses.
e2e_check_work_root() {
  local root probe status=0
  root=$(e2e_work_root)
  e2e_make_work_root || return 1
  probe=$root/exec-check
  printf '#!/bin/sh\nexit 0\n' >"$probe" && chmod 0755 "$probe" || return 1
  [ "$(id -u)" != 0 ] || chown -h "$E2E_USER:" "$probe"
  if [ "$(id -u)" = 0 ]; then
    setpriv --reuid="$E2E_USER" --regid="$E2E_USER" --init-groups test -r "$probe" || status=1
    [ $status != 0 ] || setpriv --reuid="$E2E_USER" --regid="$E2E_USER" --init-groups "$probe" 2>/dev/null || status=2
  else
    "$probe" 2>/dev/null || status=2
  fi
  rm -f "$probe"
  if [ $status = 1 ]; then
    printf '%s is out of reach of %s (a folder above it only its owner may enter): set QUENLITH_E2E_WORK to a folder it can reach\n' \
      "$root" "$E2E_USER" >&2
    return 1
  elif [ $status != 0 ]; then
    printf '%s cannot run programs for %s (a file system mounted noexec?): set QUENLITH_E2E_WORK to a folder on another file system\n' \
      "$root" "$(e2e_owner)" >&2
    return 1
  fi
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  SOURCE_DIR=${SOURCE_DIR:-$(cd "$(dirname "$0")/.." && pwd)}
  case "${1:-}" in
    --check) e2e_check_work_root ;;
    --remove) rm -rf "$(e2e_work_root)" ;;
    *) echo "usage: e2e/work_folder.sh --check|--remove" >&2; exit 2 ;;
  esac
fi
