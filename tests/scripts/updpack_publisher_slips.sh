#!/usr/bin/env bash
# The slips a publisher makes in a hurry, in every mode of packing (a folder
# with create, a folder dropped onto the tool, an update with --base): the
# same rule holds in each, every problem is said in one run with its path,
# and a refused run writes nothing.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cd "$tmp"
mkdir bin
cp "$updpack" bin/
stub_image bin/updater.exe
stub_image stub.bin

# A release and its successor with one changed file; the new release is named
# so that a drop of it alone writes new_update.exe.
fresh() {
  rm -rf old new new_update.exe out secret
  mkdir -p old/data out
  printf v1 >old/data/a.dat
  printf 'game.exe\n\0' >old/uninst.lst
  cp -a old new
  printf v2 >new/data/a.dat
  printf v2 >new/b.dat
  printf 'the publisher' >secret
}
# Packs new in one mode; what it said on standard error lands in err.txt.
pack() {
  case $1 in
    create) "$updpack" create -o out/Update.exe --stub stub.bin new ;;
    drop) bin/updpack new && mv new_update.exe out/Update.exe ;;
    base) "$updpack" create -o out/Update.exe --stub stub.bin --base old new ;;
  esac >out.txt 2>err.txt
}

# label | setup | pattern of a line said | status: 0 packs, 1 refuses
cases=(
  "uninst.lst is never packed|true|note: new/uninst.lst: never packed|0"
  "a link to a file is refused|ln -s ../secret new/s.dat|new/s.dat: a symbolic link: refused rather than followed|1"
  "a link to a folder is refused|ln -s .. new/up|new/up: a symbolic link: refused rather than followed|1"
  "a FIFO is refused|mkfifo new/pipe|new/pipe: not a regular file or a folder|1"
  "a stale fwn.hvl|printf x >new/fwn.hvl|new/fwn.hvl: named like the verification list fwn.hvl.*--exclude|1"
  "a name too long, with its path|printf x >new/character_portrait.png|new/character_portrait.png: the entry name \"character_portrait.png\" is 22 bytes long|1"
  "a device name|printf x >new/aux.dat|new/aux.dat: the name is one the updater refuses|1"
)
for c in "${cases[@]}"; do
  IFS='|' read -r label setup pattern want <<<"$c"
  for mode in create drop base; do
    fresh
    eval "$setup"
    status=0; pack $mode || status=$?
    [ "$status" -eq "$want" ] || fail "$label ($mode): status $status: $(cat err.txt)"
    grep -qE "^updpack: $pattern" err.txt || fail "$label ($mode): not said: $(cat err.txt)"
    if [ "$want" -eq 0 ]; then
      "$updpack" list out/Update.exe | grep -qi 'uninst' && fail "$label ($mode): packed"
    else
      [ -z "$(ls -A out)" ] && [ ! -e new_update.exe ] || fail "$label ($mode): wrote $(ls -A out)"
      ! grep -q 'the publisher' out/* 2>/dev/null || fail "$label ($mode): the secret was packed"
    fi
  done
done

# Every problem in one run, each once, with its path.
for mode in create drop base; do
  fresh
  printf x >new/character_portrait.png; printf x >new/con.txt; printf x >new/fwn.hvl; ln -s ../secret new/s.dat
  pack $mode && fail "four problems accepted ($mode)"
  for subject in new/character_portrait.png new/con.txt new/fwn.hvl new/s.dat; do
    [ "$(grep -c "^updpack: $subject: " err.txt)" -eq 1 ] || fail "$subject not said once ($mode): $(cat err.txt)"
  done
done

# Named on its own, the uninstall list is refused; a link named on its own too.
fresh
ln -s secret link.dat
for input in old/uninst.lst link.dat; do
  status=0; "$updpack" create -o out/Update.exe --stub stub.bin "$input" 2>err.txt || status=$?
  [ "$status" -eq 1 ] || fail "$input named alone: status $status"
  grep -q "^updpack: $input: " err.txt || fail "$input named alone: $(cat err.txt)"
  [ -z "$(ls -A out)" ] || fail "$input named alone: wrote $(ls -A out)"
done

# The output never lies in a folder being read nor is one of its files: it
# would replace a release file, or be packed by the next run.
fresh
printf same >old/same.dat; cp old/same.dat new/same.dat; ln old/same.dat linked.dat
# label | output | arguments | pattern
outputs=(
  "an unchanged file of NEW|new/same.dat|--base old new|new/same.dat: inside new, a folder being packed"
  "a file of OLD|old/g|--base old new|old/g: inside old, a folder being packed"
  "deep inside NEW|new/data/U.exe|--base old new|new/data/U.exe: inside new"
  "inside the folder packed|new/Update.exe|new|new/Update.exe: inside new"
  "inside it by another path|out/../new/./Update.exe|new|out/../new/./Update.exe: inside new"
  "a hard link to a file of OLD|linked.dat|--base old new|linked.dat: is the input old/same.dat"
)
for c in "${outputs[@]}"; do
  IFS='|' read -r label output args pattern <<<"$c"
  before=$(find old new -printf '%p %s %i\n' | sort; cat old/same.dat)
  for mode in write --dry-run; do
    status=0
    "$updpack" create -q -o "$output" --stub stub.bin ${mode/write/} $args 2>err.txt || status=$?
    [ "$status" -eq 1 ] || fail "$label ($mode): status $status: $(cat err.txt)"
    grep -q "^updpack: $pattern" err.txt || fail "$label ($mode): $(cat err.txt)"
  done
  [ "$(find old new -printf '%p %s %i\n' | sort; cat old/same.dat)" = "$before" ] || fail "$label: a release changed"
done

# A folder renamed in letter case only is the same folder on Windows: the
# file in it is compared with the old one, and packed under the new name.
fresh
mkdir old/Data2 new/data2; printf v1 >old/Data2/x.dat; printf v2 >new/data2/x.dat; printf v1 >new/data2/same.dat
printf v1 >old/Data2/same.dat
"$updpack" create -o out/Update.exe --stub stub.bin --base old new >out.txt 2>err.txt || fail "case rename: $(cat err.txt)"
grep -qx 'changed   data2/x.dat' out.txt || fail "case rename: $(cat out.txt)"
grep -q 'same.dat' out.txt err.txt && fail "case rename: an unchanged file decided on: $(cat out.txt err.txt)"
"$updpack" list out/Update.exe | grep -q 'data2\\x.dat' || fail "case rename: not packed"

# Excludes in the forms a publisher writes; one that matches nothing is said.
fresh
mkdir -p new/save/deep new/logs; printf s >new/save/slot1.sav; printf s >new/save/deep/s2.sav
printf t >new/data/x.tmp; printf l >new/logs/run.log; printf l >new/top.log
for mode in create base; do
  # A folder alone is packed without its subfolders, so its excludes are at the top.
  extra=(--exclude '**/*.log' --exclude 'nothing/')
  [ $mode = base ] && extra+=(--exclude 'data\*.tmp' --exclude 'save/' --base old) || extra+=(--exclude 'Save\')
  "$updpack" create -o out/Update.exe --stub stub.bin "${extra[@]}" new >out.txt 2>err.txt ||
    fail "excludes ($mode): $(cat err.txt)"
  names=$("$updpack" list out/Update.exe)
  grep -qE 'sav|tmp|log' <<<"$names" && fail "excludes ($mode): packed $names"
  grep -q 'b.dat' <<<"$names" || fail "excludes ($mode): b.dat left out: $names"
  grep -qx 'excluded  new/top.log\|excluded  top.log' out.txt || fail "excludes ($mode): $(cat out.txt)"
  grep -q '^updpack: warning: exclude "nothing/": matches nothing' err.txt || fail "no warning ($mode): $(cat err.txt)"
  [ "$(grep -c 'matches nothing' err.txt)" -eq 1 ] || fail "excludes ($mode): $(cat err.txt)"
done

# An update whose changed files are mostly older than the base's is said to
# be one, as it may be a downgrade.
fresh
touch -d '2020-01-01' new/data/a.dat; touch -d '2021-01-01' old/data/a.dat
"$updpack" create -q -o out/Update.exe --stub stub.bin --base old new 2>err.txt || fail "older: $(cat err.txt)"
grep -q '^updpack: warning: new: 1 of the 1 changed files are older than in old' err.txt || fail "older: $(cat err.txt)"
touch -d '2022-01-01' new/data/a.dat
"$updpack" create -q -o out/Update.exe --stub stub.bin --base old new 2>err.txt || fail "newer: $(cat err.txt)"
grep -q 'older than' err.txt && fail "newer: $(cat err.txt)"

# A name with an escape sequence or a line feed is shown escaped in the
# decision lines, on one line, as in the refusal.
fresh
printf x >new/$'\e[8mx'; printf x >new/$'a\nb'
"$updpack" create -o out/Update.exe --stub stub.bin --base old new >out.txt 2>err.txt && fail "control bytes accepted"
LC_ALL=C grep -q $'\e' out.txt err.txt && fail "an ESC printed raw: $(cat -v out.txt err.txt)"
[ "$(wc -l <out.txt)" -eq 4 ] || fail "a decision line split: $(cat -v out.txt)"
echo ok
