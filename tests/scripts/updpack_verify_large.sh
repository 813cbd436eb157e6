#!/usr/bin/env bash
# updpack verify judges a file of 4 GiB or more as the updater does, by its
# whole size: the list and an entry that lie past the low 32 bits of that
# size are read, and the entry that differs from its record stops the run.
# The file is sparse; hashing its 4 GiB for the report takes a while.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cd "$tmp"

python3 -c 'import updater_package; updater_package.write_list_past_low_size("Update.exe")'
status=0
"$updpack" verify Update.exe >out.txt 2>err.txt || status=$?
[ "$status" -eq 1 ] || fail "status $status: $(cat out.txt err.txt)"
grep -q '^verification list: found, 2 records$' out.txt || fail "list: $(cat out.txt)"
grep -qE '^ +0  Mismatch +a\.txt ' out.txt || fail "a.txt: $(cat out.txt)"
grep -qE '^ +2  Verified +b\.txt ' out.txt || fail "b.txt: $(cat out.txt)"
grep -q 'would stop at entry 0 with status 0x80000003' out.txt || fail "result: $(cat out.txt)"
[ "$(cat err.txt)" = 'updpack: Update.exe: entry 0 "a.txt": its checksum differs from the verification list' ] ||
  fail "stderr: $(cat err.txt)"
echo ok
