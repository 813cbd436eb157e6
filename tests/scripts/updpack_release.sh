#!/usr/bin/env bash
# updpack create --base: an update from release 1.00 to 1.01 with new,
# changed, unchanged, removed and excluded files in the root and two levels
# of subfolders. The entries are read back independently, and the native
# updater then installs the result into a copy of 1.00, which must equal
# 1.01 except for what an update cannot carry.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/native_updater.bash"
updpack=$BUILD_DIR/updpack
old=$tmp/1.00 new=$tmp/1.01
python3 "$SOURCE_DIR/tests/helpers/stub_image.py" "$tmp/stub.bin"

mkdir -p "$old/data/map" "$old/表/曲" "$old/save"
printf 'game\n' >"$old/game.ini"
head -c 200000 /dev/urandom >"$old/data01.pak"
printf 'event v1\n' >"$old/data/event.dat"
printf 'map a v1' >"$old/data/map/a.map"
printf 'map b' >"$old/data/map/b.map"
printf 'title v1' >"$old/表/曲/title.ogg"
printf 'gone' >"$old/data/old.dat"
printf 'slot of the publisher' >"$old/save/slot1.sav"
printf 'game.exe\ndata01.pak\n\0' >"$old/uninst.lst"
cp -a "$old" "$new"
rm "$new/data/old.dat"
printf 'game, 1.01 settings\n' >"$new/game.ini"                                 # changed, other size
printf 'event v2\n' >"$new/data/event.dat"                                      # changed, same size
touch -r "$old/data/event.dat" "$new/data/event.dat"                            # ... and the same time stamp
printf 'map c, new' >"$new/data/map/c.map"                                      # new, two levels down
printf 'title v2' >"$new/表/曲/title.ogg"                                        # changed, Japanese folders
printf 'readme\n' >"$new/readme.txt"                                            # new, at the root
printf 'slot of the tester' >"$new/save/slot1.sav"                              # excluded
printf 'scratch' >"$new/data/map/x.tmp"                                         # excluded
printf 'the publisher\0' >"$new/uninst.lst"                                     # never packed
cp "$old/data/map/a.map" "$tmp/a.map"; touch "$new/data/map/a.map"              # unchanged, newer time stamp

create() { "$updpack" create --stub "$tmp/stub.bin" --base "$old" --exclude save --exclude '*.tmp' "$@" "$new"; }
create -o "$tmp/Update.exe" >"$tmp/create.out" 2>"$tmp/create.err" || fail "create: $(cat "$tmp/create.err")"
decisions="changed   data/event.dat
new       data/map/c.map
excluded  data/map/x.tmp
removed (stays on players' machines)  data/old.dat
changed   game.ini
new       readme.txt
excluded  save/
changed   表/曲/title.ogg"
[ "$(grep -v '^wrote ' "$tmp/create.out")" = "$decisions" ] || fail "decisions: $(cat "$tmp/create.out")"
grep -q "^wrote $tmp/Update.exe: 6 entries with the verification list" "$tmp/create.out" ||
  fail "summary: $(cat "$tmp/create.out")"
grep -q "warning: $old/data/old.dat: .*stays on players' machines" "$tmp/create.err" || fail "$(cat "$tmp/create.err")"
grep -q "note: $new/uninst.lst: never packed" "$tmp/create.err" || fail "$(cat "$tmp/create.err")"

# The same decisions with --dry-run, and nothing written; -q prints none.
out=$(create --dry-run -o "$tmp/dry.exe" 2>/dev/null)
[ "$(grep -v '^dry run' <<<"$out")" = "$decisions" ] || fail "dry run: $out"
[ ! -e "$tmp/dry.exe" ] || fail "dry run wrote its output"
[ -z "$(create -q -o "$tmp/Update2.exe" 2>/dev/null)" ] || fail "-q printed decisions"
cmp "$tmp/Update.exe" "$tmp/Update2.exe" || fail "two creates differ"

# Read back without the tool: the list first, then bytewise by Shift_JIS name,
# each entry's data that of the new release's file.
python3 - "$tmp/Update.exe" "$new" <<'PY' || fail "entries"
import os, sys
from updater_package import LIST_NAME, data_area_base, entries
data = open(sys.argv[1], "rb").read()
table = entries(data)
base = data_area_base(len(table))
names = [name for name, _, _ in table]
paths = ["data/event.dat", "data/map/c.map", "game.ini", "readme.txt", "表/曲/title.ogg"]
stored = sorted(p.replace("/", "\\").encode("cp932") for p in paths)
assert names == [LIST_NAME] + stored, names
for (name, offset, size) in table[1:]:
    path = name.decode("cp932").replace("\\", "/")
    assert data[base + offset:base + offset + size] == open(os.path.join(sys.argv[2], path), "rb").read(), path
PY
"$updpack" verify "$tmp/Update.exe" >/dev/null || fail "verify"

# recode DIR FROM TO: renames everything below DIR from one encoding to the other.
recode() {
  python3 - "$@" <<'PY'
import os, sys
root, source, target = os.fsencode(sys.argv[1]), sys.argv[2], sys.argv[3]
for folder, dirs, files in os.walk(root, topdown=False):
    for name in dirs + files:
        os.rename(os.path.join(folder, name), os.path.join(folder, name.decode(source).encode(target)))
PY
}

# Installed by the native updater into a copy of 1.00. The POSIX layer takes
# the updater's ANSI names as bytes, so the copy holds its names in Shift_JIS,
# as a Japanese Windows would, and is read back in UTF-8.
cp -a "$old" "$game"
recode "$game" utf-8 cp932
"$registry" set "$game_key" InstalledFolder REG_SZ "$game"
QUENLITH_POSIX_MODULE_PATH=$tmp/Update.exe run_updater y
expect "install" 0 "$Q1" "$I1"
recode "$game" cp932 utf-8
# uninst.lst keeps the player's lines and gains the written names, with their backslashes.
want=$(printf 'game.exe\ndata01.pak\nfwn.hvl\ndata\\event.dat\ndata\\map\\c.map\ngame.ini\nreadme.txt\n表\\曲\\title.ogg\nX')
got=$(tr -d '\0' <"$game/uninst.lst" | iconv -f CP932 -t UTF-8; echo X)
[ "$got" = "$want" ] || fail "uninst.lst: $got"
rm "$game/fwn.hvl" "$game/data/old.dat" "$game/uninst.lst"
cmp "$old/save/slot1.sav" "$game/save/slot1.sav" || fail "the excluded save was touched"
rm -r "$new/save" "$game/save" "$new/data/map/x.tmp" "$new/uninst.lst"
diff -r "$new" "$game" || fail "the installed folder differs from the new release"
echo ok
