#!/usr/bin/env bash
# updpack extract: a '\' makes a subfolder (a Shift_JIS trail byte 0x5C does
# not), names the updater refuses (an empty part, a part that ends in a dot)
# are refused before anything is written, nothing that stands in the folder
# (a link, a FIFO) is written through, and the package being read is never
# replaced.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cd "$tmp"

python3 - <<'PY'
from updater_package import package, updater_file
def updater(path, entries, cut=0):
    blob = updater_file(package(entries))
    open(path, "wb").write(blob[:len(blob) - cut])
sj = lambda s: s.encode("cp932")
updater("good.exe", [(b"Sub\\x.txt", b"in sub"), (sj("表.dat"), b"abc"), (b"top.txt", b"top")])
updater("empty_part.exe", [(b"ok.txt", b"1"), (b"a\\\\b", b"2")])
updater("dot_part.exe", [(b"ok.txt", b"1"), (b"a\\.\\b", b"2")])
updater("trailing_sep.exe", [(b"ok.txt", b"1"), (b"a/", b"2")])
updater("bad_sjis.exe", [(b"ok.txt", b"1"), (b"\x81\x20.txt", b"2")])
updater("cut.exe", [(b"ok.txt", b"1"), (b"cut.txt", b"22")], cut=1)
PY

"$updpack" extract good.exe x >/dev/null
[ "$(cat x/Sub/x.txt)" = "in sub" ] || fail "Sub\\x.txt"
[ "$(cat x/表.dat)" = abc ] || fail "表.dat"
[ "$(cat x/top.txt)" = top ] || fail "top.txt"
[ "$(find x -type f | wc -l)" -eq 3 ] || fail "extra files: $(find x)"

# label | file | message
cases=(
  "empty part|empty_part.exe|entry 1 \"a..b\": the name is one the updater refuses: it or a part of it is empty"
  "dot part|dot_part.exe|entry 1 \"a.\\..b\": the name is one the updater refuses: a part of it ends in a dot"
  "trailing separator|trailing_sep.exe|entry 1 \"a/\": the name is one the updater refuses: it or a part of it is empty"
  "not Shift_JIS|bad_sjis.exe|entry 1 \"\\\\x81 \\.txt\": the name is not valid Shift_JIS"
  "cut short|cut.exe|entry 1 \"cut\\.txt\": its data cannot be read whole"
)
for c in "${cases[@]}"; do
  IFS='|' read -r label file pattern <<<"$c"
  rm -rf y
  status=0
  err=$("$updpack" extract "$file" y 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "$label: status $status"
  [ "$(wc -l <<<"$err")" -eq 1 ] || fail "$label: not one line: $err"
  grep -qE "$pattern" <<<"$err" || fail "$label: unexpected message: $err"
  # Names are checked before writing; a cut entry leaves no partial file.
  [ "$(find y -type f 2>/dev/null)" = "$([ "$file" = cut.exe ] && echo y/ok.txt)" ] || fail "$label: wrote $(find y)"
done

# A symbolic link to a folder is not followed.
mkdir outside z
ln -s ../outside z/Sub
printf 'keep' >outside/victim
status=0; "$updpack" extract good.exe z >/dev/null 2>&1 || status=$?
[ "$status" -eq 1 ] || fail "followed a folder link (status $status)"
[ "$(ls outside)" = victim ] || fail "wrote outside: $(ls outside)"

# What stands under an entry's name is replaced, never written through.
# label | how top.txt is planted in the folder
planted=(
  "symbolic link|ln -s ../outside/victim w/top.txt"
  "hard link|ln outside/victim w/top.txt"
  "FIFO|mkfifo w/top.txt"
)
for c in "${planted[@]}"; do
  IFS='|' read -r label plant <<<"$c"
  rm -rf w; mkdir w; $plant
  status=0; timeout 20 "$updpack" extract good.exe w >/dev/null 2>&1 || status=$?
  [ "$status" -eq 0 ] || fail "$label: status $status"
  [ -f w/top.txt ] && [ ! -L w/top.txt ] && [ "$(cat w/top.txt)" = top ] || fail "$label: top.txt not replaced"
  [ "$(cat outside/victim)" = keep ] || fail "$label: wrote through it"
  [ "$(find w -name '*tmp*')" = "" ] || fail "$label: left $(find w -name '*tmp*')"
done

# A cut entry leaves what stood under its name as it was.
rm -rf y; mkdir y; printf old >y/cut.txt
"$updpack" extract cut.exe y >/dev/null 2>&1 && fail "cut.exe extracted"
[ "$(cat y/cut.txt)" = old ] && [ "$(ls y)" = "$(printf 'cut.txt\nok.txt')" ] || fail "cut.txt: $(ls y)"

# The package being read is never replaced, whatever name reaches it; the
# refusal comes before anything is written.
# label | package | folder | how the folder is prepared
over=(
  "into its own folder|top.txt|.|cp good.exe top.txt"
  "a hard link in the folder|good.exe|v|mkdir v && ln good.exe v/top.txt"
)
for c in "${over[@]}"; do
  IFS='|' read -r label package folder prepare <<<"$c"
  rm -rf p; mkdir p; (cd p && cp ../good.exe . && eval "$prepare")
  before=$(cd p && find . | sort)
  status=0; err=$(cd p && "$updpack" extract "$package" "$folder" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "$label: status $status"
  grep -qE "^updpack: $package: entry 2 \"top\.txt\": extracting it would replace the package being read" <<<"$err" ||
    fail "$label: unexpected message: $err"
  cmp -s p/good.exe "p/$package" || fail "$label: the package changed"
  [ "$(cd p && find . | sort)" = "$before" ] || fail "$label: wrote $(cd p && find . | sort)"
done
echo ok
