#!/usr/bin/env bash
# A file size limit makes a write fail as a full disk does on Windows: the
# updater reports it (4 for an entry, 5 for the list) instead of being killed
# by SIGXFSZ, the list stays byte for byte and no file of its own is left,
# not even the entry that did not fit.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/native_updater.bash"
install_game
export QUENLITH_POSIX_MODULE_PATH=$tmp/Update.exe

# run_limited KIB: one run with a Yes, writes limited to KIB KiB per file.
run_limited() {
  status=0
  (ulimit -f "$1"; printf y | "$updater" 2>"$tmp/shown") || status=$?
  shown=$(cat "$tmp/shown")
}

expect_folder() {
  [ "$(cd "$game" && ls -A | tr '\n' ' ')" = "$1" ] || fail "$2: the folder holds $(ls -A "$game")"
  cmp -s "$game/uninst.lst" "$tmp/list" || fail "$2: the uninstall list changed"
}

# 16 KiB: a.txt fits, big.dat (40000 bytes) does not.
python3 "$SOURCE_DIR/tests/helpers/updater_package.py" "$QUENLITH_POSIX_MODULE_PATH" a.txt=alpha \
  "big.dat=$(head -c 40000 /dev/zero | tr '\0' b)"
cp "$game/uninst.lst" "$tmp/list"
run_limited 16
expect "entry past the limit" 4 "$Q1" "$W4"
[ "$(cat "$game/a.txt")" = alpha ] || fail "the entry before the failure is not installed"
# big.dat was never there: its cut new file is gone, not left in its place.
expect_folder "a.txt uninst.lst " "entry past the limit"

# 48 KiB: the entry fits, the new list of 64 KiB does not.
python3 "$SOURCE_DIR/tests/helpers/updater_package.py" "$QUENLITH_POSIX_MODULE_PATH" a.txt=alpha
{ head -c 65535 /dev/zero | tr '\0' x; printf '\0'; } >"$game/uninst.lst"
cp "$game/uninst.lst" "$tmp/list"
run_limited 48
expect "list past the limit" 5 "$Q1" "$W5"
expect_folder "a.txt uninst.lst " "list past the limit"
echo ok
