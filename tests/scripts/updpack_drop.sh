#!/usr/bin/env bash
# Folders given to updpack with no subcommand, as Explorer passes folders
# dropped onto it: one is packed beside itself as create packs it; of two,
# the older by name (as versions) is the base, else the one with the older
# files, and names and times that disagree are refused; a refusal is one line
# and status 1, with nothing written.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"

cd "$tmp"
tool_beside_stub
drop() { bin/updpack "$@"; }

mkdir -p 'rel 1.00/data' long
printf 'event 1.00' >'rel 1.00/data/event.dat'
printf 'readme' >'rel 1.00/readme.txt'
cp -a 'rel 1.00' 'rel 1.01'
printf 'event 1.01' >'rel 1.01/data/event.dat'
touch -d '2020-01-01' 'rel 1.00/data/event.dat' 'rel 1.00/readme.txt'
touch -d '2021-01-01' 'rel 1.01/readme.txt'
touch -d '2021-02-01' 'rel 1.01/data/event.dat'

# One folder, with or without a trailing separator.
"$updpack" create -q --stub bin/updater.exe -o expected.exe 'rel 1.00'
for folder in 'rel 1.00' 'rel 1.00/'; do
  drop "$folder" >out.txt || fail "$folder dropped: $(cat out.txt)"
  cmp expected.exe 'rel 1.00_update.exe' || fail "$folder dropped gave another file than create"
  grep -qx 'packing the folder rel 1.00 into rel 1.00_update.exe' out.txt || fail "said: $(cat out.txt)"
  rm 'rel 1.00_update.exe'
done

# The folder given as ".": packed beside itself under its own name, not into
# "._update.exe" inside it.
(cd 'rel 1.00' && ../bin/updpack . >../out.txt) || fail ". dropped: $(cat out.txt)"
cmp expected.exe 'rel 1.00_update.exe' || fail ". gave another file than create"
[ -z "$(ls -A 'rel 1.00' | grep -v '^data$\|^readme.txt$')" ] || fail "written inside the folder: $(ls -A 'rel 1.00')"
rm 'rel 1.00_update.exe'

# Two folders, in either order: the update from the older release.
"$updpack" create -q --stub bin/updater.exe --base 'rel 1.00' -o expected.exe 'rel 1.01'
for order in forward backward; do
  if [ $order = forward ]; then drop 'rel 1.00' 'rel 1.01' >out.txt; else drop 'rel 1.01' 'rel 1.00' >out.txt; fi ||
    fail "two folders dropped ($order): $(cat out.txt)"
  cmp expected.exe 'rel 1.01_update.exe' || fail "two folders dropped ($order) gave another file than create --base"
  grep -qx 'the update from rel 1.00 (the base: older by its name and its files) to rel 1.01, into rel 1.01_update.exe' out.txt ||
    fail "said ($order): $(cat out.txt)"
  rm 'rel 1.01_update.exe'
done

# Refusals: status and one line, nothing written.
printf x >'long/日本語のながいなまえ.txt'
status=0; drop long >out.txt 2>err.txt || status=$?
[ $status = 1 ] || fail "a name too long: status $status, $(cat err.txt)"
grep -qx 'updpack: long/日本語のながいなまえ.txt: the entry name "日本語のながいなまえ.txt" is 24 bytes long in Shift_JIS, at most 15 fit' err.txt ||
  fail "a name too long: $(cat err.txt)"
[ ! -e long_update.exe ] || fail "a refused drop wrote its output"

# Names that read as versions give the order, their numbers compared as
# numbers, when the times cannot: every file has the same time here.
# older | newer
pairs=("1.00|1.01" "1.01|1.10" "1.9|1.10" "v2|v10" "Quenlith_1.0|Quenlith_1.0.1")
for pair in "${pairs[@]}"; do
  IFS='|' read -r older newer <<<"$pair"
  rm -rf "$older" "$newer"
  mkdir "$older"; printf 1 >"$older/game.ini"; printf x >"$older/same.dat"
  cp -a "$older" "$newer"; printf 2 >"$newer/game.ini"
  touch -d '2022-01-01' "$older"/* "$newer"/*
  "$updpack" create -q --stub bin/updater.exe --base "$older" -o expected.exe "$newer"
  for order in forward backward; do
    if [ $order = forward ]; then set -- "$older" "$newer"; else set -- "$newer" "$older"; fi
    drop "$@" >out.txt 2>err.txt || fail "$older, $newer ($order): $(cat err.txt)"
    grep -qx "the update from $older (the base: older by its name) to $newer, into ${newer}_update.exe" out.txt ||
      fail "$older, $newer ($order) said: $(cat out.txt)"
    cmp expected.exe "${newer}_update.exe" || fail "$older, $newer ($order): another file than create --base"
    rm "${newer}_update.exe"
  done
  rm -rf "$older" "$newer"
done

# Names that are no versions: the times decide, and say so.
mkdir first second; printf 1 >first/game.ini; printf 2 >second/game.ini
touch -d '2022-01-01' first/game.ini; touch -d '2022-02-01' second/game.ini
drop second first >out.txt 2>err.txt || fail "first, second: $(cat err.txt)"
grep -qx 'the update from first (the base: its files are older) to second, into second_update.exe' out.txt ||
  fail "first, second said: $(cat out.txt)"
rm second_update.exe

# ...and when they are the same, nothing tells.
touch -d '2022-02-01' first/game.ini
status=0; drop first second >out.txt 2>err.txt || status=$?
[ $status = 2 ] || fail "equal times: status $status"
grep -q '^updpack: cannot tell which release is older' err.txt || fail "equal times: $(cat err.txt)"
ls | grep -q '_update\.exe$' && fail "a refused drop wrote an output"

# The old release touched after the new one was made: its files look newer
# than the new release's, its name says otherwise. Either could be wrong, and
# a downgrade would reach every player: refused, in either order.
touch -d '2021-03-01' 'rel 1.00/readme.txt'
for order in forward backward; do
  if [ $order = forward ]; then set -- 'rel 1.00' 'rel 1.01'; else set -- 'rel 1.01' 'rel 1.00'; fi
  status=0; drop "$@" >out.txt 2>err.txt || status=$?
  [ $status = 1 ] || fail "names and times disagree ($order): status $status"
  grep -qx "updpack: the names say rel 1.00 is the older release, but rel 1.00/readme.txt is newer than every file of rel 1.01: nothing written; give the order with create -o OUT --base OLD NEW" err.txt ||
    fail "names and times disagree ($order): $(cat err.txt)"
  ls | grep -q '_update\.exe$' && fail "names and times disagree ($order): an output was written"
done

# What the settings file excludes has no say in the order, as it has none in
# what is packed: a tester's save/ and log in the older release, newer than
# every file of the newer one, neither refuse the drop nor make it a downgrade.
# older | newer | why the base is older
cases=("1.00|1.01|older by its name and its files" "old|new|its files are older")
for c in "${cases[@]}"; do
  IFS='|' read -r older newer why <<<"$c"
  rm -rf excluded; mkdir -p "excluded/$older/save" "excluded/$newer"
  printf 'exclude = ["save/", "*.log"]\n' >excluded/updpack.toml
  printf 1 >"excluded/$older/game.ini"; printf 2 >"excluded/$newer/game.ini"
  printf tester >"excluded/$older/save/slot1"; printf tester >"excluded/$older/debug.log"
  touch -d '2022-01-01' "excluded/$older/game.ini"; touch -d '2022-02-01' "excluded/$newer/game.ini"
  touch -d '2022-03-01' "excluded/$older/save/slot1" "excluded/$older/debug.log"
  (cd excluded && "$updpack" create -q --stub ../bin/updater.exe --base "$older" -o ../expected.exe "$newer")
  for order in forward backward; do
    if [ $order = forward ]; then set -- "$older" "$newer"; else set -- "$newer" "$older"; fi
    (cd excluded && ../bin/updpack "$@" >../out.txt 2>../err.txt) || fail "$older, $newer ($order) excluded: $(cat err.txt)"
    grep -qx "the update from $older (the base: $why) to $newer, into ${newer}_update.exe" out.txt ||
      fail "$older, $newer ($order) excluded said: $(cat out.txt)"
    cmp expected.exe "excluded/${newer}_update.exe" || fail "$older, $newer ($order): another file than create --base"
    rm "excluded/${newer}_update.exe"
  done
done
rm -r excluded

# Folders from two places, a settings file beside one alone: which settings
# apply is left unsaid, so nothing is guessed.
mkdir -p elsewhere/1.02; printf 3 >elsewhere/1.02/readme.txt; printf 'exclude = ["*.log"]\n' >elsewhere/updpack.toml
status=0; drop 'rel 1.01' elsewhere/1.02 >out.txt 2>err.txt || status=$?
[ $status = 1 ] || fail "settings beside one folder alone: status $status, $(cat err.txt)"
grep -qx 'updpack: the folders dropped do not share a settings file (none beside rel 1.01; elsewhere/updpack.toml beside elsewhere/1.02): drop release folders that lie side by side, or use create --base OLD NEW' err.txt ||
  fail "settings beside one folder alone: $(cat err.txt)"
ls elsewhere | grep -q '_update\.exe$' && fail "settings beside one folder alone: an output was written"
rm -r elsewhere

# A root has no name to name the output after.
status=0; drop / >out.txt 2>err.txt || status=$?
[ $status = 1 ] || fail "/ dropped: status $status, $(cat err.txt)"
grep -qx 'updpack: /: a root folder has no name to name the update after; use create -o OUT /' err.txt ||
  fail "/ dropped: $(cat err.txt)"
[ ! -e /_update.exe ] || fail "/_update.exe was written"

# Run bare, as a double click runs it: the help, and status 2 as nothing was done.
status=0; drop >out.txt 2>&1 || status=$?
[ $status = 2 ] || fail "run bare: status $status"
"$updpack" --help | cmp - out.txt || fail "run bare, it said: $(cat out.txt)"
# The sample releases: create --base, the three folders dropped (in any
# order), and the new one dropped alone with its bases in the settings file
# make one plan: the same decisions, each for the same reasons, and the same
# file.
mkdir forms; cp -r "$SOURCE_DIR/samples/releases/1.00" "$SOURCE_DIR/samples/releases/1.01" "$SOURCE_DIR/samples/releases/1.02" forms/
printf 'exclude = ["save/", "*.log"]\noutput = "Quenlith_update_{new}.exe"\n' >forms/updpack.toml
"$updpack" create --stub bin/updater.exe -o forms/expected_update.exe --base forms/1.00 --base forms/1.01 forms/1.02 \
  >create.out 2>create.err || fail "create --base: $(cat create.err)"
grep -q '^changed   data/event.dat   (from 1.00, 1.01)$' create.out || fail "create --base decided: $(cat create.out)"
plan_of() { sed 1d "$1"; }  # a drop first says how it read the folders
for form in "forms/1.02 forms/1.00 forms/1.01" "forms/1.00 forms/1.01 forms/1.02" "forms/1.02"; do
  [ "$form" = forms/1.02 ] && printf 'bases = ["1.00", "1.01"]\n' >>forms/updpack.toml
  # shellcheck disable=SC2086
  drop $form >drop.out 2>drop.err || fail "$form dropped: $(cat drop.err)"
  diff <(plan_of drop.out | grep -v '^wrote ') <(grep -v '^wrote ' create.out) || fail "$form dropped: another plan"
  diff drop.err create.err || fail "$form dropped: other notes or warnings"
  cmp forms/expected_update.exe forms/Quenlith_update_1.02.exe || fail "$form dropped: another file"
  rm forms/Quenlith_update_1.02.exe
done
rm -r forms

echo "dropped folders are packed"
