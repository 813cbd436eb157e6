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
echo ok
