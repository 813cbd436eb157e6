#!/usr/bin/env bash
# updpack preview says what the updater would do to a folder, and writes
# nothing. On a table of folders, its word is held against what the native
# updater then does to a copy of the same folder: the same exit status, the
# same entries written before a stop, the same lines added to uninst.lst.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/native_updater.bash"
updpack=$BUILD_DIR/updpack
cd "$tmp"
python3 "$SOURCE_DIR/tests/helpers/stub_image.py" stub.bin

mkdir -p 1.00/data 1.00/bgm
printf 'game 1.00' >1.00/game.ini
printf 'event 1.00' >1.00/data/event.dat
printf 'title' >1.00/bgm/title.ogg
printf 'game.exe\n\0' >1.00/uninst.lst
cp -a 1.00 1.01
printf 'event 1.01' >1.01/data/event.dat
printf 'extra 1.01' >1.01/data/extra.dat
cp -a 1.01 1.02
printf 'game 1.02' >1.02/game.ini
printf 'new 1.02' >1.02/data/new.dat
"$updpack" create -q -o Update.exe --stub stub.bin --base 1.00 --base 1.01 1.02
# Entries: fwn.hvl, data\event.dat, data\extra.dat, data\new.dat, game.ini.

# label | folder made from | change to the folder | status | a word of the preview
cases=(
  "each base: 1.00|1.00|true|0|2  data.extra.dat +new \(10 bytes\)"
  "each base: 1.01|1.01|true|0|2  data.extra.dat +same content"
  "the new release itself|1.02|true|0|4  game.ini +same content"
  "a fresh install|-|printf '\\0' >F/uninst.lst; mkdir F/data|0|uninst.lst: gains 5 lines"
  "a read-only target|1.00|chmod a-w F/game.ini|0|game.ini +read-only \(made writable first\), replaces \(9 bytes -> 9 bytes\)"
  "a missing folder|1.00|rm -r F/data|4|1  data.event.dat +cannot be written: the folder .*/data is missing"
  "a folder in a file's place|1.00|rm F/game.ini; mkdir F/game.ini|4|game.ini +cannot be written: a folder stands in the file's place"
  "no uninst.lst|1.00|rm F/uninst.lst|5|uninst.lst: cannot be updated: cannot be opened"
  "uninst.lst without its NUL|1.00|printf 'game.exe\\n' >F/uninst.lst|5|not ended by its one NUL byte"
  "uninst.lst past 1 MiB|1.00|long_list 1048576|5|larger than 1048576 bytes"
  "uninst.lst that cannot grow|1.00|long_list 1048560|5|the names would make it larger"
)
# long_list N: F/uninst.lst of N bytes of text and its NUL.
long_list() { python3 -c "open('F/uninst.lst', 'wb').write(b'x' * $1 + b'\\0')"; }
# The files of a folder with their contents, uninst.lst left out.
snapshot() { (cd "$1" && find . -type f ! -name uninst.lst -exec sh -c 'printf "%s " "$1"; cat "$1"; echo' _ {} \; | sort); }
# ... and its uninst.lst, when it has one.
state() { snapshot "$1"; if [ -e "$1/uninst.lst" ]; then md5sum <"$1/uninst.lst"; fi; }

for c in "${cases[@]}"; do
  IFS='|' read -r label from change want_status word <<<"$c"
  rm -rf F G
  if [ "$from" = - ]; then mkdir F; else cp -a "$from" F; fi
  eval "$change"
  before=$(state F)
  status=0
  "$updpack" preview Update.exe F >preview.txt 2>&1 || status=$?
  [ "$status" -eq $((want_status == 0 ? 0 : 1)) ] || fail "$label: preview status $status: $(cat preview.txt)"
  grep -q "^exit status: 0x8000000$want_status\$\|^exit status: 0x00000000\$" preview.txt || fail "$label: $(cat preview.txt)"
  [ "$want_status" = 0 ] && ! grep -q '^exit status: 0x00000000$' preview.txt && fail "$label: $(cat preview.txt)"
  grep -qE "$word" preview.txt || fail "$label: the preview does not say '$word': $(cat preview.txt)"
  [ "$(state F)" = "$before" ] || fail "$label: the preview wrote into the folder"

  # The same folder, installed into by the native updater.
  cp -a F G
  "$registry" set "$game_key" InstalledFolder REG_SZ "$tmp/G"
  QUENLITH_POSIX_MODULE_PATH=$tmp/Update.exe run_updater y
  [ "$status" -eq "$want_status" ] || fail "$label: the updater ended with $status: $shown"
  # What the preview says is written, and no more, was written.
  while read -r index name rest; do
    path=${name//\\//}
    case $rest in
      cannot*|its*) [ ! -f "G/$path" ] || cmp -s "F/$path" "G/$path" || fail "$label: $name written after the stop" ;;
      *) [ "$name" = fwn.hvl ] || cmp -s "1.02/$path" "G/$path" || fail "$label: $name not written" ;;
    esac
  done < <(grep -E '^ +[0-9]+  ' preview.txt)
  if [ "$want_status" = 0 ]; then
    gained=$(grep '^       + ' preview.txt | sed 's/^       + //')
    got=$(cmp -s F/uninst.lst G/uninst.lst || tr -d '\0' <G/uninst.lst | tail -n "$(grep -c . <<<"$gained")")
    [ "$got" = "$gained" ] || fail "$label: uninst.lst gained $got, the preview said $gained"
  else
    cmp -s F/uninst.lst G/uninst.lst || [ ! -e F/uninst.lst ] || fail "$label: uninst.lst changed on a failed run"
  fi
done

# A damaged package is previewed up to where the updater stops: the checksum
# of the second entry no longer matches its record.
cp Update.exe Damaged.exe
python3 -c "import updater_package as p; p.damage_entry('Damaged.exe', 2)"
cp -a 1.00 F2
"$updpack" preview Damaged.exe F2 >preview.txt && fail "a damaged package previewed as fine"
grep -qE '^ +1  data.event.dat +replaces' preview.txt || fail "damaged: $(cat preview.txt)"
grep -qE '^ +2  data.extra.dat +its checksum differs' preview.txt || fail "damaged: $(cat preview.txt)"
grep -q '^       the run stops here with 0x80000003; entries 0 to 1 stay written' preview.txt || fail "damaged: $(cat preview.txt)"
grep -q '^message box: 「Quenlith」 Updater ver 1.00 \[warning\] アップデートプログラムが破損している可能性があります' preview.txt ||
  fail "damaged: $(cat preview.txt)"
"$updpack" verify Damaged.exe >/dev/null 2>&1 && fail "verify passed the damaged package"

# Not a folder: a usage error.
status=0; "$updpack" preview Update.exe 1.00/game.ini 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "preview on a file: status $status"
echo ok
