#!/usr/bin/env bash
# updpack list: lists a hand-made package, refuses damaged ones with one line.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"

python3 - "$tmp" <<'PY'
import sys
from updater_package import table_package, updater_file
d = sys.argv[1]
def updater(count, records, data=b""):
    return updater_file(table_package(records, data, count))
files = {
    "good.exe": updater(2, [(b"a.txt", 0, 3), ("表.dat".encode("cp932"), 3, 2)], b"abcde"),
    "short.exe": b"\0" * 100,
    "many.exe": updater(25, []),
    "cut.exe": updater(2, [(b"a.txt", 0, 3)]),
    "unsafe.exe": updater(1, [(b"..\\x.dll", 0, 0)]),
    "escape.exe": updater(2, [(b"\x1b[8m", 0, 1), (b"a.txt", 1, 1)], b"xy"),
    "delete.exe": updater(2, [(b"a\x7fb", 0, 1), (b"a.txt", 1, 1)], b"xy"),
}
for name, blob in files.items():
    open(d + "/" + name, "wb").write(blob)
PY

out=$("$updpack" list "$tmp/good.exe")
grep -q '^entries: 2$' <<<"$out"
grep -q '^data area base: 65616$' <<<"$out"
grep -qE '^ +1  表\.dat +3 +2 +65619$' <<<"$out" || { echo "$out"; exit 1; }

expect_refusal() {
  local file=$1 pattern=$2 err status=0
  err=$("$updpack" list "$tmp/$file" 2>&1 >/dev/null) || status=$?
  [ "$status" -ne 0 ] || { echo "$file: accepted"; exit 1; }
  [ "$(wc -l <<<"$err")" -eq 1 ] || { echo "$file: more than one line: $err"; exit 1; }
  grep -q "$file: .*$pattern" <<<"$err" || { echo "$file: unexpected message: $err"; exit 1; }
}
expect_refusal missing.exe "cannot be opened"
expect_refusal short.exe "shorter than 65536"
expect_refusal many.exe "more than 24 entries"
expect_refusal cut.exe "entry table is cut short"
expect_refusal unsafe.exe "entry 0 .*the updater refuses"

# No entry name reaches the terminal with its control bytes: "ESC [8m" would
# hide the rest of the report. list and verify show names alike.
for command in list verify; do
  for file in escape.exe delete.exe; do
    out=$("$updpack" $command "$tmp/$file" 2>&1) || true
    ! LC_ALL=C grep -q '[[:cntrl:]]' <<<"$out" || { echo "$command $file: a control byte: $out"; exit 1; }
  done
  grep -qE '^ +0  .*a\\x7Fb ' <<<"$out" || { echo "$command: a\\x7Fb not shown: $out"; exit 1; }
done
echo ok
