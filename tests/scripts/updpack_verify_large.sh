#!/usr/bin/env bash
# updpack verify judges a file of 4 GiB or more as the updater does, which
# sees only the low 32 bits of the file's size: an entry that ends past them
# is Unreadable (status 0x80000001) even though a 64-bit reader finds it.
# The file is sparse; hashing its 4 GiB for the report takes a while.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cd "$tmp"

# Two entries; the second lies at 75,664, past the 70,000 bytes that the low
# 32 bits of the size (2^32 + 70,000) announce.
python3 - <<'PY'
from updater_package import data_area_base, table_package, updater_file
with open("Update.exe", "wb") as f:
    f.write(updater_file(table_package([(b"a.txt", 0, 3), (b"b.txt", 10000, 3)], b"abc")))
    f.seek(data_area_base(2) + 10000)
    f.write(b"xyz")
    f.truncate((1 << 32) + 70000)
PY
status=0
"$updpack" verify Update.exe >out.txt 2>err.txt || status=$?
[ "$status" -eq 1 ] || fail "status $status: $(cat out.txt err.txt)"
grep -qE '^ +0  NotListed +a\.txt ' out.txt || fail "a.txt: $(cat out.txt)"
grep -qE '^ +1  Unreadable +b\.txt +-$' out.txt || fail "b.txt: $(cat out.txt)"
grep -q 'would stop at entry 1 with status 0x80000001' out.txt || fail "result: $(cat out.txt)"
grep -q 'warning: Update.exe: the file is 4 GiB or more: the updater sees only the low 32 bits of its size, 70000' \
  err.txt || fail "no word on the size: $(cat err.txt)"
echo ok
