#!/usr/bin/env bash
# An updater file of 4 GiB or more is judged by its whole size: the list that
# lies past the low 32 bits of that size is read, and the first entry, which
# differs from its record, stops the run before anything is written. The
# file is sparse.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/native_updater.bash"
install_game
export QUENLITH_POSIX_MODULE_PATH=$tmp/Update.exe
python3 -c "import updater_package; updater_package.write_list_past_low_size('$QUENLITH_POSIX_MODULE_PATH')"

run_updater y
expect "list past the low 32 bits" 3 "$Q1" "$W3"
[ "$(ls -A "$game")" = uninst.lst ] || fail "written: $(ls -A "$game")"
[ "$(od -An -c "$game/uninst.lst" | tr -d ' ')" = '\0' ] || fail "the uninstall list changed"

# A sound updater file grown to 2^32 + 10 bytes installs: its low 32 bits
# alone would read 10 bytes, too short for a package.
python3 "$SOURCE_DIR/tests/helpers/updater_package.py" "$QUENLITH_POSIX_MODULE_PATH" a.txt=alpha
truncate -s $((0x100000000 + 10)) "$QUENLITH_POSIX_MODULE_PATH"
run_updater y
expect "2^32 + 10 bytes" 0 "$Q1" "$I1"
[ "$(cat "$game/a.txt")" = alpha ] || fail "a.txt is not installed"
echo ok
