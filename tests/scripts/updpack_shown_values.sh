#!/usr/bin/env bash
# Values from a file's stub, its game record and its version strings, reach
# the publisher escaped: list, verify and preview show each control byte as
# \xNN, one line per fact, and --json keeps the exact characters. create
# refuses control characters in the values it writes there, one line each.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
use_real_stub
cd "$tmp"
mkdir rel game
printf 'data\n' >rel/a.dat

# create would refuse these values: placeholders patched byte for byte.
"$updpack" create -q -o Plain_update.exe --stub "$stub" --brand BBBBBBBB --title TTTTTTTT \
  --caption CCCCCCCCCCCCCCCCCCCCCCCC --updater-mutex 'Updater for Ashen' --game-mutex 'Ferrowin for Ashen' --description DDDDDDDDDDDDDDDDDDDDDDDD --company EEEEEEEE rel
python3 - Plain_update.exe Forged_update.exe <<'PY'
import sys
data = bytearray(open(sys.argv[1], "rb").read())
def patch(old, new):
    assert data.count(old) == 1 and len(new) == len(old), old
    at = data.find(old)
    data[at:at + len(old)] = new
patch(b"BBBBBBBB", b"Or\x1bmica\0")
patch(b"TTTTTTTT", b"Ash\ren\0\0")
patch(b"CCCCCCCCCCCCCCCCCCCCCCCC", b"evil\x1b[2J\rforged: line\n\0x")
# The version strings are UTF-16; a NUL ends one.
patch("DDDDDDDDDDDDDDDDDDDDDDDD".encode("utf-16-le"), "evil\x1b[2J\rforged: line\n\0x".encode("utf-16-le"))
patch("EEEEEEEE".encode("utf-16-le"), "\x1b]0;t\x07zz".encode("utf-16-le"))
open(sys.argv[2], "wb").write(data)
PY

game='game: Software\Or\x1Bmica\Ash\x0Den, caption "evil\x1B[2J\x0Dforged: line\x0A", mutexes "Updater for Ashen" and "Ferrowin for Ashen"'
version='version: 0.0.0.0; CompanyName "\x1B]0;t\x07zz"; FileDescription "evil\x1B[2J\x0Dforged: line\x0A"'
# Only the line feeds that end lines, no other control byte.
only_line_feeds() { python3 -c 'import sys; sys.exit(any(b < 0x20 and b != 0x0A or b == 0x7F for b in open(sys.argv[1], "rb").read()))' "$1"; }
for command in list verify; do
  "$updpack" $command Plain_update.exe >plain.out || true
  "$updpack" $command Forged_update.exe >forged.out || true
  only_line_feeds forged.out || fail "$command printed control bytes: $(cat -v forged.out)"
  [ "$(wc -l <forged.out)" = "$(wc -l <plain.out)" ] || fail "$command: lines differ from a plain file's: $(cat forged.out)"
  grep -qxF "$game" forged.out || fail "$command: $(grep '^game' forged.out)"
  grep -qxF "$version" forged.out || fail "$command: $(grep '^version' forged.out)"

  "$updpack" $command --json Forged_update.exe >forged.json || true
  python3 - forged.json <<'PY' || fail "$command --json: $(cat forged.json)"
import json, sys
document = json.load(open(sys.argv[1]))
game, version = document["game"], document["resources"]["version"]
assert game["brand"] == "Or\x1bmica" and game["title"] == "Ash\ren", game
assert game["caption"] == "evil\x1b[2J\rforged: line\n", game
assert version["fileDescription"] == "evil\x1b[2J\rforged: line\n", version
assert version["companyName"] == "\x1b]0;t\x07zz", version
PY
done
"$updpack" preview Forged_update.exe game >preview.out || true
only_line_feeds preview.out || fail "preview printed control bytes: $(cat -v preview.out)"
grep -qF 'message box: evil\x1B[2J\x0Dforged: line\x0A [' preview.out || fail "preview: $(cat preview.out)"
"$updpack" preview --json Forged_update.exe game >preview.json || true
python3 -c 'import json, sys; box = json.load(open(sys.argv[1]))["messageBox"]; sys.exit(box["caption"] != "evil\x1b[2J\rforged: line\n")' \
  preview.json || fail "preview --json: $(cat preview.json)"

# create refuses control characters in every value it writes into the stub.
esc=$'\x1b' cr=$'\r' del=$'\x7f' bel=$'\a'
refused_cases "--stub $stub" rel \
  "ESC in the description|--description evil${esc}[2J|--description \"evil\x1B[2J\" holds a control character" \
  "CR in the company|--company a${cr}b|--company \"a\x0Db\" holds a control character" \
  "DEL in the product name|--product-name a${del}|--product-name \"a\x7F\" holds a control character" \
  "BEL in the copyright|--copyright (C)${bel}K|--copyright \"(C)\x07K\" holds a control character" \
  "ESC in the file version|--file-version 1.2${esc}|--file-version \"1.2\x1B\": a version is" \
  "ESC in the caption|--caption a${esc}b|--caption \"a\x1Bb\" holds a control character" \
  "CR in the title|--brand K --title a${cr}b|--title \"a\x0Db\" holds a control character" \
  "ESC in the brand|--brand a${esc}b --title T|--brand \"a\x1Bb\" holds a control character" \
  "ESC in a mutex|--game-mutex g${esc}|--game-mutex \"g\x1B\" holds a control character" \
  "CR in the updater's mutex|--updater-mutex u${cr}|--updater-mutex \"u\x0D\" holds a control character" \
  "DEL in the product version|--product-version 1.2${del}|--product-version \"1.2\x7F\": a version is"
# A line feed, and two values at once: one line each.
status=0
"$updpack" create -q -o Out_update.exe --stub "$stub" --description $'two\nlines' --company "c${esc}" rel 2>err.txt ||
  status=$?
[ $status = 1 ] || fail "two bad values: status $status"
[ "$(cat err.txt)" = 'updpack: --company "c\x1B" holds a control character
updpack: --description "two\x0Alines" holds a control character' ] || fail "two bad values: $(cat err.txt)"
[ ! -e Out_update.exe ] || fail "two bad values: written"
echo ok
