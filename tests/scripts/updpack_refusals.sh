#!/usr/bin/env bash
# updpack create refuses, with one line and status 1, everything the updater
# could not install and every output that would destroy a file of the user's,
# and a refused run leaves no output file behind.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"

cd "$tmp"
mkdir out f23 f24 dup1 dup2
stub_image stub.bin
cp stub.bin stub.orig
stub_image stub65536.bin --size 65536
head -c 65537 /dev/zero >stub65537.bin
for i in $(seq -w 1 23); do printf "$i" >"f23/e$i"; done
cp f23/* f24/; printf 24 >f24/e24
printf a >dup1/Data.pak; printf b >dup2/DATA.PAK
for name in 0123456789abcdef 表表表表表表表表 😀.txt ... con.txt 'a?b' 'a\b' 'a¥b' 'a‾b' 'a—b' $'a\x01b' $'\e[8m.txt' ok.txt; do
  printf x >"$name"
done
truncate -s 4G huge.bin                          # sparse: only its size is looked at
truncate -s 1G one.bin two.bin
truncate -s 2G two_gib.bin

# The limits themselves are accepted.
"$updpack" create -q -o out/Update.exe --stub stub65536.bin f23 || fail "23 files refused"
"$updpack" create -q -o out/Update.exe --stub stub.bin 表表表表表表表表 --no-verify 2>/dev/null &&
  fail "16-byte name accepted"
rm -f out/Update.exe

# label | message pattern | arguments after "create -o out/Update.exe"; <01> and <1b> stand for those bytes
cases=(
  "24 files|too many files: 24, at most 23 fit besides the verification list; split the update or exclude files: f24/e01, |--stub stub.bin f24"
  "25 without the list|too many files: 25, at most 24 fit; split|--stub stub.bin --no-verify f24 ok.txt"
  "16-byte name|\"0123456789abcdef\" is 16 bytes long|--stub stub.bin 0123456789abcdef"
  "16 bytes in Shift_JIS|\"表表表表表表表表\" is 16 bytes long|--stub stub.bin 表表表表表表表表"
  "not in Shift_JIS|😀.txt: the name cannot be written in Shift_JIS|--stub stub.bin 😀.txt"
  "same name in another case|dup2/DATA.PAK: the same entry name as dup1/Data.pak once letter case is ignored|--stub stub.bin dup1 dup2"
  "the list's own name|FWN.HVL: named like the verification list fwn.hvl|--stub stub.bin FWN.HVL"
  "dots only|\\.\\.\\.: the name|--stub stub.bin ..."
  "device name|con.txt: the name is one the updater refuses|--stub stub.bin con.txt"
  "control character|a.x01b: the name is one the updater refuses|--stub stub.bin a<01>b"
  "escape sequence, shown escaped|.x1B\[8m\.txt: the name is one the updater refuses|--stub stub.bin <1b>[8m.txt"
  "yen sign, a backslash in Shift_JIS|a¥b: the name holds '.' once converted to Shift_JIS.*folder separator|--stub stub.bin a¥b"
  "only a look-alike in Shift_JIS (iconv: '~')|a‾b: the name cannot be written in Shift_JIS|--stub stub.bin a‾b"
  "only a look-alike in Shift_JIS (iconv: U+2015)|a—b: the name cannot be written in Shift_JIS|--stub stub.bin a—b"
  "forbidden character|a\?b: the name is one the updater refuses: it holds '\?', which Windows does not allow|--stub stub.bin a?b"
  "backslash|a.b: the name holds '.'|--stub stub.bin a\\b"
  "stub too large|stub65537.bin: the stub is 65537 bytes|--stub stub65537.bin ok.txt"
  "missing stub|nostub.bin: the stub: cannot be opened|--stub nostub.bin ok.txt"
  "missing input|missing.txt: cannot be read|--stub stub.bin missing.txt"
  "4 GiB file|\"huge.bin\" is 2 GiB or larger|--stub stub.bin huge.bin"
  "2 GiB file|\"two_gib.bin\" is 2 GiB or larger: the updater reads each entry whole|--stub stub.bin one.bin two_gib.bin"
  "past the seek limit|\"ok.txt\" would start at file position 2147549536|--stub stub.bin one.bin two.bin ok.txt"
)
printf x >FWN.HVL
for c in "${cases[@]}"; do
  IFS='|' read -r label pattern args <<<"$c"
  args=${args//<01>/$'\x01'}
  read -ra argv <<<"${args//<1b>/$'\e'}"
  status=0
  err=$("$updpack" create -o out/Update.exe "${argv[@]}" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "$label: status $status: $err"
  [ "$(wc -l <<<"$err")" -eq 1 ] || fail "$label: not one line: $err"
  ! LC_ALL=C grep -q '[[:cntrl:]]' <<<"$err" || fail "$label: a control byte in the message: $err"
  grep -qE "^updpack: .*$pattern" <<<"$err" || fail "$label: unexpected message: $err"
  [ -z "$(ls -A out)" ] || fail "$label: left $(ls -A out)"
done

# A refused run leaves an existing output as it was.
printf 'previous' >out/Update.exe
"$updpack" create -q -o out/Update.exe --stub stub.bin f24 2>/dev/null && fail "24 files accepted"
[ "$(cat out/Update.exe)" = previous ] || fail "the previous output was touched"
[ "$(ls -A out)" = Update.exe ] || fail "left $(ls -A out)"

# An output that is an input or the stub (by device and inode, under any
# name), or that is not a regular file, is refused before anything is written
# and stays as it was.
mkfifo pipe; mkdir folder; ln ok.txt ok-link.txt; ln -s stub.bin stub-link.bin
nullnode=; mknod null c 1 3 2>/dev/null && nullnode=null  # our own /dev/null: harmless if replaced
# label | output | message pattern
outputs=(
  "the input itself|ok.txt|ok.txt: is the input ok.txt: writing the output would destroy it"
  "a hard link to the input|ok-link.txt|ok-link.txt: is the input ok.txt"
  "a link to the stub|stub-link.bin|stub-link.bin: is the stub"
  "a FIFO|pipe|pipe: not a regular file \(a FIFO\)"
  "a folder|folder|folder: not a regular file \(a folder\)"
  ${nullnode:+"a device node|null|null: not a regular file \(a device\)"}
)
for c in "${outputs[@]}"; do
  IFS='|' read -r label output pattern <<<"$c"
  before=$(stat -c '%F %i %s' "$output")
  status=0
  err=$(timeout 20 "$updpack" create -q -o "$output" --stub stub.bin ok.txt 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "$label: status $status: $err"
  [ "$(wc -l <<<"$err")" -eq 1 ] || fail "$label: not one line: $err"
  grep -qE "^updpack: $pattern" <<<"$err" || fail "$label: unexpected message: $err"
  [ "$(stat -c '%F %i %s' "$output")" = "$before" ] || fail "$label: the output was replaced"
  [ "$(cat ok.txt)" = x ] && cmp -s stub.bin stub.orig || fail "$label: an input or the stub changed"
done
[ -z "$(ls -A | grep '^updpack-.*\.tmp$')" ] || fail "left $(ls -A | grep '^updpack-.*\.tmp$')"
echo ok
