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

# Stored names and folders that the tool can only read right from the bytes
# of the names, and targets and lists the updater cannot replace: packages
# made byte by byte, each with its verification list first. The native
# updater names its files by their Shift_JIS bytes where the tool names them
# in UTF-8, so a folder that must stand stands under both names.
sjis() { printf "$1"; }
hyo=$(sjis '\x95\x5c')  # 表, trail byte 0x5C
so=$(sjis '\x83\x5c')   # ソ, trail byte 0x5C
po=$(sjis '\x83\x7c')   # ポ, trail byte 0x7C
# label | entries (Python) | entry whose data is damaged (0 none) | change to F | status
byte_cases=(
  "a lone lead byte ends the name|[(b'x\\x81', b'one')]|0|true|0"
  "trail bytes 0x5C and 0x7C|[(b'\\x83\\x5c.txt', b'so'), (b'\\x83\\x7c.txt', b'po')]|0|true|0"
  "a folder whose name ends in a trail byte 0x5C|[(b'\\x95\\x5c\\\\a.txt', b'a')]|0|mkdir F/表 F/$hyo|0"
  "a missing subfolder|[(b'top.txt', b'top'), (b'\\x83\\x5c\\\\b.txt', b'b')]|0|true|4"
  "a mismatching entry in the middle|[(b'a.txt', b'a'), (b'b.txt', b'b'), (b'c.txt', b'c')]|2|true|3"
  "a read-only target|[(b'a.txt', b'new')]|0|printf old >F/a.txt; chmod a-w F/a.txt|0"
  "a read-only uninst.lst|[(b'a.txt', b'a')]|0|chmod a-w F/uninst.lst|5"
  "every name for the new list taken by a link|[(b'a.txt', b'a')]|0|for i in \$(seq -w 0 99); do ln -s missing F/uninst.t\$i; done|5"
  "every name for an entry's new file taken by a link|[(b'a.txt', b'a'), (b'b.txt', b'b')]|0|for i in \$(seq -w 0 99); do ln -s missing F/update-entry.t\$i; done|4"
  "leftovers of a killed run under every name|[(b'a.txt', b'a')]|0|for i in \$(seq -w 0 99); do : >F/update-entry.t\$i; : >F/uninst.t\$i; done|0"
)
# Rights that root has anyway.
if [ "$(id -u)" != 0 ]; then
  byte_cases+=(
    "a new file in a folder the user may not write|[(b'a.txt', b'a')]|0|chmod a-w F|4"
    "a list in a folder the user may not write, written in place|[(b'a.txt', b'a')]|0|: >F/a.txt; : >F/fwn.hvl; chmod a-w F|0"
  )
fi
for c in "${byte_cases[@]}"; do
  IFS='|' read -r label entries damaged change want_status <<<"$c"
  chmod -R u+w F G 2>/dev/null || true
  rm -rf F G
  python3 - "$entries" "$damaged" <<'PY'
import sys, updater_package as p
entries = eval(sys.argv[1])
listed = [(p.LIST_NAME, p.verification_list([(n, p.digest(d)) for n, d in entries]))] + entries
open("Bytes.exe", "wb").write(p.updater_file(p.package(listed)))
if int(sys.argv[2]):
    p.damage_entry("Bytes.exe", int(sys.argv[2]))
PY
  mkdir F
  printf 'game.exe\n\0' >F/uninst.lst
  eval "$change"
  before=$(state F)
  "$updpack" preview --json Bytes.exe F >preview.json 2>&1 || true
  [ "$(state F)" = "$before" ] || fail "$label: the preview wrote into the folder"
  cp -a F G
  "$registry" set "$game_key" InstalledFolder REG_SZ "$tmp/G"
  QUENLITH_POSIX_MODULE_PATH=$tmp/Bytes.exe run_updater y
  [ "$status" -eq "$want_status" ] || fail "$label: the updater ended with $status: $shown"
  # The preview's status, the entries it says are written and whether the
  # list changes, against what the updater did to G.
  python3 - "$label" "$entries" <<'PY' || fail "$label: $(cat preview.json)"
import json, sys, updater_package as p
label, entries = sys.argv[1], eval(sys.argv[2])
preview = json.load(open("preview.json"))
written_said = [e["action"] in ("new", "replaces", "same content") for e in preview["entries"]]
written_said += [False] * (len(entries) + 1 - len(written_said))
def on_disk(folder, name):
    # The native updater's path: '\' is a separator unless it is a trail byte.
    path, i = b"", 0
    while i < len(name):
        two = 0x81 <= name[i] <= 0x9F or 0xE0 <= name[i] <= 0xFC
        two = two and i + 1 < len(name) and (0x40 <= name[i + 1] <= 0x7E or 0x80 <= name[i + 1] <= 0xFC)
        path += name[i:i + 2] if two else (b"/" if name[i:i + 1] == b"\\" else name[i:i + 1])
        i += 2 if two else 1
    try:
        return open(folder.encode() + b"/" + path, "rb").read()
    except OSError:
        return None
for i, (name, data) in enumerate(entries, 1):
    done = on_disk("G", name) == data and on_disk("F", name) != data
    assert done == written_said[i], f"{label}: entry {i} written: {done}, preview said {written_said[i]}"
changed = open("F/uninst.lst", "rb").read() != open("G/uninst.lst", "rb").read()
assert preview["uninstallList"]["updated"] == changed, f"{label}: list changed: {changed}"
PY
  [ "$(python3 -c 'import json; print(json.load(open("preview.json"))["status"] & 0xFF)')" = "$want_status" ] ||
    fail "$label: the preview says another status: $(cat preview.json)"
done
chmod -R u+w F G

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
