#!/usr/bin/env bash
# The game record counts only where the updater reads it, in the section
# data its image maps: a record past the image is none (not rewritten, and
# list says so), and an icon that carries the record's magic makes no
# second record.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cd "$tmp"
mkdir rel
printf 'data\n' >rel/a.dat

# The fixture's record is read where the image maps it: in its section.
stub_image inside.bin --section-end 2048 --size 2048 --record-at 1024
"$updpack" create -q -o Inside_update.exe --stub inside.bin --brand Kestrel --title Ashen rel ||
  fail "a stub with its record in its section refused"
"$updpack" list Inside_update.exe >list.out
grep -q '^game: Software\\Kestrel\\Ashen, ' list.out || fail "record inside the image: $(grep game list.out)"

# The same record past the image's last section: no record at all.
stub_image past.bin --record-at 1536
status=0
"$updpack" create -q -o Past_update.exe --stub past.bin --brand Kestrel --title Ashen rel 2>err.txt || status=$?
[ $status = 1 ] || fail "record past the image: status $status"
[ "$(cat err.txt)" = "updpack: past.bin: the stub holds no game record, so it cannot be made another game's updater: use the updater.exe that comes with the tool" ] ||
  fail "record past the image: $(cat err.txt)"
[ ! -e Past_update.exe ] || fail "record past the image: written"
"$updpack" create -q -o Past_update.exe --stub past.bin rel
"$updpack" list Past_update.exe >list.out
grep -qxF 'game: unknown: the stub holds no game record (not an updater made from this tool'\''s stub)' list.out ||
  fail "list of a stub with its record past the image: $(grep game list.out)"
"$updpack" list --json Past_update.exe >list.json
python3 -c 'import json, sys; d = json.load(open("list.json")); sys.exit(d["game"] is not None)' ||
  fail "list --json of a stub with its record past the image: $(cat list.json)"

# An icon whose PNG carries the magic: the real stub keeps its one record.
use_real_stub
magic=$(printf 'QuenlithGame\0\0\001\0' | od -An -tx1 | tr -d ' \n')
python3 "$SOURCE_DIR/tests/helpers/make_test_icon.py" --private "$magic" magic.ico 16x16 png32x32
"$updpack" create -q -o Ashen_update.exe --stub "$stub" --brand Kestrel --title Ashen --icon magic.ico rel
python3 -c 'import sys; sys.exit(open("Ashen_update.exe", "rb").read().count(b"QuenlithGame\0\0\x01\0") != 2)' ||
  fail "the file does not hold the magic twice, the record's and the icon's"
expected='game: Software\Kestrel\Ashen, caption "「Ashen」 Updater ver 1.00", mutexes "Updater for ASHEN is executing." and "Ferrowin for ASHEN is executing."'
"$updpack" list Ashen_update.exe >list.out
grep -qxF "$expected" list.out || fail "list with an icon that carries the magic: $(grep game list.out)"
mkdir game
"$updpack" preview Ashen_update.exe game >preview.out || true
grep -qF '「Ashen」 Updater ver 1.00' preview.out || fail "preview's caption: $(grep 'message box' preview.out)"
# The file's stub (its image, cut where the sections end) serves as a later stub.
python3 - Ashen_update.exe <<'PY'
import struct, sys
data = open(sys.argv[1], "rb").read()
pe = struct.unpack_from("<I", data, 0x3C)[0]
count, optional = struct.unpack_from("<HxxxxxxxxxxxxH", data, pe + 6)
table = pe + 24 + optional
end = max(sum(struct.unpack_from("<II", data, table + 40 * i + 16)) for i in range(count))
open("again.exe", "wb").write(data[:end])
PY
"$updpack" create -q -o Again_update.exe --stub again.exe --title Birch --brand Kestrel rel ||
  fail "the made stub refused as a later stub"
"$updpack" list Again_update.exe | grep -q '^game: Software\\Kestrel\\Birch, ' || fail "the made stub made again"
echo ok
