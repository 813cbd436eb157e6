#!/usr/bin/env bash
# The Wine work folder: one per checkout, refused when it is not the Wine
# user's own folder, and a file system that will not run programs there named
# in one line before anything long starts.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
work_folder=$SOURCE_DIR/e2e/work_folder.sh
root_of() { SOURCE_DIR=$1 bash -c '. "$1"; e2e_work_root' _ "$work_folder"; }

# Two checkouts of the same folder name do not share one.
mkdir -p "$tmp/a/quenlith" "$tmp/b/quenlith"
a=$(unset QUENLITH_E2E_WORK; root_of "$tmp/a/quenlith")
b=$(unset QUENLITH_E2E_WORK; root_of "$tmp/b/quenlith")
[ "$a" != "$b" ] || fail "two checkouts share $a"
case "$a" in /tmp/quenlith-e2e.quenlith.*) ;; *) fail "unexpected work folder $a" ;; esac

# check CASE: --check with QUENLITH_E2E_WORK=$tmp/work must fail with one line
# holding MESSAGE, and write nothing through what stands there.
check_refused() {
  local label=$1 message=$2 status=0
  QUENLITH_E2E_WORK=$tmp/work SOURCE_DIR=$SOURCE_DIR bash "$work_folder" --check 2>"$tmp/err" || status=$?
  [ $status != 0 ] || fail "$label: accepted"
  [ "$(wc -l <"$tmp/err")" = 1 ] && grep -qF -- "$message" "$tmp/err" || fail "$label: $(cat "$tmp/err")"
}

mkdir "$tmp/elsewhere"
ln -s "$tmp/elsewhere" "$tmp/work"
check_refused "a link" "is not a folder of"
[ -z "$(ls -A "$tmp/elsewhere")" ] || fail "a link: written through"
rm "$tmp/work"

: >"$tmp/work"
check_refused "a file" "is not a folder of"
rm "$tmp/work"

if [ "$(id -u)" = 0 ]; then
  id -u quenlith-e2e >/dev/null 2>&1 || fail "no user quenlith-e2e (./dev setup creates it)"
  # Someone else's folder under the name.
  mkdir "$tmp/work"
  chown nobody: "$tmp/work"
  check_refused "another user's folder" "is not a folder of quenlith-e2e"
  rmdir "$tmp/work"

  # Made for the Wine user, for it alone (the scratch folder, made for root
  # alone, opened to it).
  chmod 0755 "$tmp"
  QUENLITH_E2E_WORK=$tmp/work bash "$work_folder" --check || fail "a fresh work folder refused"
  [ "$(stat -c '%U %a' "$tmp/work")" = "quenlith-e2e 700" ] || fail "made as $(stat -c '%U %a' "$tmp/work")"
  rmdir "$tmp/work"

  # Where it cannot reach.
  mkdir -m 0700 "$tmp/private"
  status=0
  QUENLITH_E2E_WORK=$tmp/private/work bash "$work_folder" --check 2>"$tmp/err" || status=$?
  [ $status != 0 ] && [ "$(wc -l <"$tmp/err")" = 1 ] && grep -qF "is out of reach of quenlith-e2e" "$tmp/err" ||
    fail "out of reach: status $status: $(cat "$tmp/err")"

  # A file system that runs no programs there.
  mkdir "$tmp/noexec"
  if mount -t tmpfs -o noexec,size=1m tmpfs "$tmp/noexec" 2>/dev/null; then
    trap 'umount "$tmp/noexec"; rm -rf "$tmp"' EXIT
    status=0
    QUENLITH_E2E_WORK=$tmp/noexec/work bash "$work_folder" --check 2>"$tmp/err" || status=$?
    [ $status != 0 ] && [ "$(wc -l <"$tmp/err")" = 1 ] && grep -qF "cannot run programs" "$tmp/err" ||
      fail "noexec: status $status: $(cat "$tmp/err")"
  else
    echo "cannot mount a tmpfs here: the noexec case is not tried"
  fi
fi
echo "work folder checks passed"
