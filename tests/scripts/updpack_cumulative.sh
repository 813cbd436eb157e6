#!/usr/bin/env bash
# One update for players on any earlier release: create with several --base.
# A file is packed when any base lacks it or holds other content; the one
# updater file, installed by the native updater into a copy of each base,
# makes each copy the new release, but for removed files and each copy's own
# uninstall list, which gains exactly the names it lacked.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/native_updater.bash"
updpack=$BUILD_DIR/updpack
cd "$tmp"
python3 "$SOURCE_DIR/tests/helpers/stub_image.py" stub.bin

mkdir -p 1.00/data 1.00/bgm
printf 'game 1.00' >1.00/game.ini
printf 'event 1.00' >1.00/data/event.dat
printf 'map' >1.00/data/map.dat
printf 'title' >1.00/bgm/title.ogg
printf 'gone in 1.01' >1.00/data/old.dat
printf 'game.exe\ngame.ini\n\0' >1.00/uninst.lst
cp -a 1.00 1.01
rm 1.01/data/old.dat
printf 'event 1.01' >1.01/data/event.dat
printf 'extra 1.01' >1.01/data/extra.dat
printf 'game.exe\ngame.ini\ndata\\event.dat\ndata\\extra.dat\n\0' >1.01/uninst.lst
cp -a 1.01 1.02
printf 'game 1.02' >1.02/game.ini        # changed from both
printf 'map 1.02' >1.02/data/map.dat     # changed from both
printf 'new 1.02' >1.02/data/new.dat     # new to both
cp 1.00/data/event.dat 1.02/data/event.dat  # same as 1.00, changed from 1.01
touch -d '2030-01-01' 1.02/data/event.dat

"$updpack" create -o Update.exe --stub stub.bin --base 1.00 --base 1.01 1.02 >out.txt 2>err.txt ||
  fail "create: $(cat err.txt)"
decisions="changed   data/event.dat   (from 1.01; same in 1.00)
new       data/extra.dat   (new to 1.00; same in 1.01)
changed   data/map.dat   (from 1.00, 1.01)
new       data/new.dat   (new to 1.00, 1.01)
removed (stays on players' machines)  data/old.dat   (in 1.00)
changed   game.ini   (from 1.00, 1.01)"
[ "$(grep -v '^wrote ' out.txt)" = "$decisions" ] || fail "decisions: $(cat out.txt)"
grep -q "^updpack: warning: data/old.dat: in 1.00 but not in the new release" err.txt || fail "$(cat err.txt)"

for base in 1.00 1.01; do
  rm -rf "$game"
  cp -a $base "$game"
  "$registry" set "$game_key" InstalledFolder REG_SZ "$game"
  QUENLITH_POSIX_MODULE_PATH=$tmp/Update.exe run_updater y
  expect "install into $base" 0 "$Q1" "$I1"
  # The list keeps its lines and gains just the names it lacked, in order.
  gained=$(tr -d '\0' <"$game/uninst.lst" | tail -n +"$(($(tr -d '\0' <$base/uninst.lst | wc -l) + 1))")
  tr -d '\0' <"$game/uninst.lst" | head -n "$(tr -d '\0' <$base/uninst.lst | wc -l)" | cmp -s - <(tr -d '\0' <$base/uninst.lst) ||
    fail "$base: uninst.lst lost lines: $(cat "$game/uninst.lst")"
  lines=$(tr -d '\0' <$base/uninst.lst)
  want=$(for name in fwn.hvl 'data\event.dat' 'data\extra.dat' 'data\map.dat' 'data\new.dat' game.ini; do
    grep -qxF "$name" <<<"$lines" || echo "$name"
  done)
  [ "$gained" = "$want" ] || fail "$base: uninst.lst gained: $gained"
  rm "$game/fwn.hvl" "$game/uninst.lst"
  rm -f "$game/data/old.dat"
  diff -r --exclude uninst.lst 1.02 "$game" || fail "$base: the installed folder differs from 1.02"
done

# Three folders dropped onto the tool, in any order: the same update, from
# both older releases to the newest, written beside the newest.
mkdir bin; cp "$updpack" bin/; cp stub.bin bin/updater.exe
bin/updpack 1.01 1.02 1.00 >drop.txt 2>&1 || fail "drop of three: $(cat drop.txt)"
grep -qx 'the update from each of 1.00, 1.01 (the bases, older by their names or their files) to 1.02, into 1.02_update.exe' drop.txt ||
  fail "drop of three: $(cat drop.txt)"
cmp Update.exe 1.02_update.exe || fail "the drop of three differs from create with two bases"

# A new file's folder must be in every base: the refusal names the one that lacks it.
mkdir 1.01/voice 1.02/voice; printf v >1.02/voice/a.ogg
err=$("$updpack" create -q -o Update2.exe --stub stub.bin --base 1.00 --base 1.01 1.02 2>&1) && fail "voice accepted"
grep -q "^updpack: 1.02/voice/: a folder 1.00 lacks, with new files (voice/a.ogg): .*0x80000004 on every player's machine that has 1.00" <<<"$err" ||
  fail "missing folder: $err"
[ ! -e Update2.exe ] || fail "a refused create wrote its output"
rm -r 1.01/voice 1.02/voice

# When the union no longer fits, each file is listed with the bases that need it.
for i in $(seq -w 1 20); do printf "$i" >1.02/data/f$i; done
err=$("$updpack" create -q -o Update2.exe --stub stub.bin --base 1.00 --base 1.01 1.02 2>&1) && fail "25 files accepted"
grep -qF "too many changed files: 25, at most 23 fit besides the verification list; split the update or exclude files: data/event.dat (1.01), data/extra.dat (1.00), " <<<"$err" ||
  fail "too many: $err"
echo ok
