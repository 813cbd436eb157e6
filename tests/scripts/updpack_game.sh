#!/usr/bin/env bash
# create --brand/--title (and [game] in updpack.toml) make the real stub
# another game's updater: only its game record and its PE checksum change,
# the checksum is the one Windows computes, and list, verify and preview
# name the game. Without them the stub is copied byte for byte. Values the
# updater could not use are refused, each with one line, nothing written.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
use_real_stub
cd "$tmp"
mkdir rel
printf 'data\n' >rel/a.dat

# The PE checksum as Windows computes it (CheckSumMappedFile), apart from
# updpack's own code; and where the game record lies.
cat >pe.py <<'PY'
import struct, sys
def field(data):
    return struct.unpack_from("<I", data, 0x3C)[0] + 4 + 20 + 64
def checksum(data):
    at, total = field(data), 0
    padded = data + b"\0" * (len(data) % 2)
    for i in range(0, len(padded), 2):
        if i in (at, at + 2):
            continue
        total += struct.unpack_from("<H", padded, i)[0]
        total = (total & 0xFFFF) + (total >> 16)
    return ((total & 0xFFFF) + (total >> 16)) + len(data)
def stored(data):
    return struct.unpack_from("<I", data, field(data))[0]
def record(data):
    return data.find(b"QuenlithGame\0\0\x01\0")
command, path = sys.argv[1], sys.argv[2]
data = open(path, "rb").read()
size = int(sys.argv[3]) if len(sys.argv) > 3 else len(data)
data = data[:size]
if command == "check":
    print("ok" if checksum(data) == stored(data) else "stored %#x, computed %#x" % (stored(data), checksum(data)))
elif command == "record":
    print(record(data))
PY
size=$(stat -c %s "$stub")
# The linker's own checksum of the stub: the computation above is Windows'.
[ "$(python3 pe.py check "$stub")" = ok ] || fail "the stub's own checksum: $(python3 pe.py check "$stub")"
at=$(python3 pe.py record "$stub")
[ "$at" -gt 0 ] || fail "no game record in $stub"

# No game given: the stub byte for byte; the game is Quenlith's.
"$updpack" create -q -o plain.exe --stub "$stub" rel
cmp -n "$size" plain.exe "$stub" || fail "the stub changed without a game given"
"$updpack" list plain.exe >list.out
grep -qxF 'game: Software\Ormica\Quenlith, caption "「Quenlith」 Updater ver 1.00", mutexes "Updater for QUENLITH is executing." and "Ferrowin for QUENLITH is executing."' list.out ||
  fail "list of a plain updater: $(grep game list.out)"

# Another game: the record and the checksum change, nothing else.
"$updpack" create -q -o other.exe --stub "$stub" --brand 'Kestrel Works' --title 'Ashen Vale' rel
[ "$(python3 pe.py check other.exe "$size")" = ok ] || fail "checksum: $(python3 pe.py check other.exe "$size")"
python3 - "$stub" other.exe "$at" <<'PY' || fail "other bytes changed"
import struct, sys
a = open(sys.argv[1], "rb").read()
b = open(sys.argv[2], "rb").read()[:len(a)]
at = int(sys.argv[3])
checksum_at = struct.unpack_from("<I", a, 0x3C)[0] + 4 + 20 + 64
changed = [i for i in range(len(a)) if a[i] != b[i]]
outside = [i for i in changed if not (at <= i < at + 528 or checksum_at <= i < checksum_at + 4)]
sys.exit(1 if outside or not changed else 0)
PY
expected='game: Software\Kestrel Works\Ashen Vale, caption "「Ashen Vale」 Updater ver 1.00", mutexes "Updater for ASHEN VALE is executing." and "Ferrowin for ASHEN VALE is executing."'
"$updpack" list other.exe >list.out
grep -qxF "$expected" list.out || fail "list: $(grep game list.out)"
"$updpack" verify other.exe >verify.out
grep -qxF "$expected" verify.out || fail "verify: $(grep game verify.out)"
"$updpack" list --json other.exe >list.json
python3 -c '
import json, sys
game = json.load(open("list.json"))["game"]
assert game == {"brand": "Kestrel Works", "title": "Ashen Vale", "caption": "「Ashen Vale」 Updater ver 1.00",
                "updaterMutex": "Updater for ASHEN VALE is executing.",
                "gameMutex": "Ferrowin for ASHEN VALE is executing."}, game' || fail "list --json: $(cat list.json)"
mkdir game
printf '\0' >game/uninst.lst
"$updpack" preview other.exe game >preview.out || true
grep -qF 'message box: 「Ashen Vale」 Updater ver 1.00 [information]' preview.out || fail "preview: $(cat preview.out)"
# The same game given again makes the same bytes.
"$updpack" create -q -o again.exe --stub "$stub" --brand 'Kestrel Works' --title 'Ashen Vale' rel
cmp other.exe again.exe || fail "not reproducible"

# A Japanese title names its mutexes; only the caption may change alone.
"$updpack" create -q -o jp.exe --stub "$stub" --brand 表現社 --title 表の国 --updater-mutex 'Updater for OMOTE' --game-mutex 'Omote game' rel
"$updpack" list jp.exe | grep -qxF 'game: Software\表現社\表の国, caption "「表の国」 Updater ver 1.00", mutexes "Updater for OMOTE" and "Omote game"' ||
  fail "a Japanese title: $("$updpack" list jp.exe | grep game)"
"$updpack" create -q -o caption.exe --stub "$stub" --caption 'Quenlith Updater ver 1.02' rel
"$updpack" list caption.exe | grep -qxF 'game: Software\Ormica\Quenlith, caption "Quenlith Updater ver 1.02", mutexes "Updater for QUENLITH is executing." and "Ferrowin for QUENLITH is executing."' ||
  fail "the caption alone: $("$updpack" list caption.exe | grep game)"

# From the settings file beside the release folder; an option given on the
# command line replaces its value.
cat >updpack.toml <<'TOML'
output = "Update_{new}.exe"
[game]
brand = "Kestrel Works"
title = "Ashen Vale"
TOML
"$updpack" create -q --stub "$stub" --caption 'Ashen Vale patch' rel
"$updpack" list Update_rel.exe | grep -qxF 'game: Software\Kestrel Works\Ashen Vale, caption "Ashen Vale patch", mutexes "Updater for ASHEN VALE is executing." and "Ferrowin for ASHEN VALE is executing."' ||
  fail "settings: $("$updpack" list Update_rel.exe | grep game)"
printf 'output = "Update_{new}.exe"\n[game]\nbrand = "Kestrel\\\\Works"\ntitle = "Ashen Vale"\ncolour = "red"\n' >updpack.toml
status=0
"$updpack" create -q --stub "$stub" rel 2>err.out || status=$?
[ $status = 1 ] && grep -qxF "updpack: updpack.toml:5: game.colour: not a setting updpack knows (it knows game.brand, game.title, game.caption, game.updater_mutex, game.game_mutex)" err.out ||
  fail "an unknown key of [game] ($status): $(cat err.out)"
sed -i '/colour/d' updpack.toml
rm -f Update_rel.exe
status=0
"$updpack" create -q --stub "$stub" rel 2>err.out || status=$?
[ $status = 1 ] && grep -qF "updpack: updpack.toml:3: game.brand \"Kestrel\\Works\" holds a backslash" err.out ||
  fail "a bad value in [game] ($status): $(cat err.out)"
[ ! -e Update_rel.exe ] || fail "written despite a bad [game]"
rm updpack.toml

# Refusals: status 1, one line each, nothing written.
too_long=$(printf 'b%.0s' $(seq 64))
cases=(
  "--title alone|--title T|updpack: --title needs a brand too: the two name the game's registry key"
  "a backslash in the title|--brand B --title A\\B|updpack: --title \"A\\B\" holds a backslash, which would split the registry key Software\\<brand>\\<title>"
  "too long|--brand $too_long --title T|updpack: --brand \"$too_long\" is 64 bytes in Shift_JIS; its room holds 63"
  "no Shift_JIS|--brand B --title ☃ --updater-mutex U --game-mutex G|updpack: --title \"☃\" cannot be written in Shift_JIS, the updater's only code page"
  "a Japanese title alone|--brand B --title 表の国|updpack: --title \"表の国\" is not ASCII: name the game's two mutexes too (--updater-mutex, --game-mutex), as its own programs name them"
  "a mutex with a backslash|--game-mutex a\\b|updpack: --game-mutex \"a\\b\" holds a backslash, which Windows allows in a mutex name only after \"Global\" or \"Local\""
)
refused_cases "--stub $stub" rel "${cases[@]}"
# Two problems, two lines, in one run.
status=0
"$updpack" create -q -o out.exe --stub "$stub" --brand 'B\' --title $'T\x01' rel 2>err.out || status=$?
[ $status = 1 ] && [ "$(wc -l <err.out)" = 2 ] || fail "every problem at once: $(cat err.out)"
# A stub without a record cannot be made another game's.
stub_image small.exe
status=0
"$updpack" create -q -o out.exe --stub small.exe --brand B --title T rel 2>err.out || status=$?
[ $status = 1 ] && grep -qF "the stub holds no game record, so it cannot be made another game's updater" err.out ||
  fail "a stub without a record: $(cat err.out)"
"$updpack" create -q -o out.exe --stub small.exe rel
"$updpack" list out.exe | grep -qxF 'game: unknown: the stub holds no game record (not an updater made from this tool'"'"'s stub)' ||
  fail "list of a foreign stub: $("$updpack" list out.exe | grep game)"
echo "ok"
