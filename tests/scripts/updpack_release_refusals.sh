#!/usr/bin/env bash
# updpack create --base refuses, before anything is written and with a line
# per problem, every update that the updater could not carry out on a
# player's machine; each refusal leaves no output file.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cd "$tmp"
stub_image stub.bin

# A release and its successor with one changed file; each case adds its fault.
fresh() {
  rm -rf old new out
  mkdir -p old/data/sub out
  printf v1 >old/data/sub/a.dat
  printf 'x\0' >old/uninst.lst
  cp -a old new
  rm new/uninst.lst
  printf v2 >new/data/sub/a.dat
}
many() { for i in $(seq -w 1 "$1"); do printf "$i" >"new/data/f$i"; done; }

# label | setup | message pattern | extra arguments
cases=(
  "new file in a folder the old release lacks|mkdir -p new/bgm; printf x >new/bgm/t.ogg|new/bgm/: a folder the old release lacks, with new files \(bgm/t.ogg\): the updater cannot create folders|"
  "the outermost missing folder is named|mkdir -p new/data/deep/er; printf x >new/data/deep/er/t|new/data/deep/: a folder the old release lacks|"
  "a file where the old release has a folder|rm -r new/data/sub; printf x >new/data/sub|new/data/sub: a folder in the old release|"
  "24 changed files|many 23|too many changed files: 24, at most 23 fit besides the verification list; split the update or exclude files: data/f01, |"
  "25 without the list|many 24|too many changed files: 25, at most 24 fit; split|--no-verify"
  "16 bytes with its folders|printf x >new/data/sub/bbb.dat|new/data/sub/bbb.dat: the entry name \"data.sub.bbb.dat\" is 16 bytes long in Shift_JIS, at most 15 fit|"
  "16 bytes in Shift_JIS|printf x >new/表表表表表表表表|new/表表表表表表表表: the entry name \"表表表表表表表表\" is 16 bytes long|"
  "not in Shift_JIS|printf x >new/data/😀|new/data/😀: the name cannot be written in Shift_JIS|"
  "device name|printf x >new/data/con.txt|new/data/con.txt: the name is one the updater refuses: it names a device such as CON|"
  "forbidden character|printf x >'new/data/a?b'|new/data/a\\?b: the name is one the updater refuses: it holds .\\?., which Windows does not allow|"
  "backslash in a name|printf x >'new/data/a\\b'|new/data/a.b: the name holds '.', which Windows reads as a folder separator|"
  "trailing dot|printf x >new/data/x.|new/data/x\\.: the name is one the updater refuses: a part of it ends in a dot or a space|"
  "names equal but for case|printf x >new/data/N.dat; printf y >new/data/n.dat|new/data/n.dat: the same entry name as data/N.dat once letter case is ignored|"
  "symbolic link in the new release|ln -s sub/a.dat new/data/link|new/data/link: a symbolic link: refused rather than followed|"
  "symbolic link to a folder|ln -s sub new/data/sublink|new/data/sublink: a symbolic link|"
  "symbolic link in the old release|ln -s sub/a.dat old/data/link|old/data/link: a symbolic link: refused rather than followed|"
  "fifo in the new release|mkfifo new/data/pipe|new/data/pipe: not a regular file or a folder|"
  "the list's own name|printf x >new/FWN.HVL|new/FWN.HVL: named like the verification list fwn.hvl|"
  "no change at all|cp old/data/sub/a.dat new/data/sub/a.dat|no file differs between old and new: an updater that installs nothing is refused|"
  "only excluded changes|true|no file differs|--exclude data/sub/a.dat"
  "a file of 4 GiB|truncate -s 4G new/data/huge.bin|entry \"data.huge.bin\" is 2 GiB or larger|"
  "new release missing|rm -r new|new: cannot be read|"
)
for c in "${cases[@]}"; do
  IFS='|' read -r label setup pattern args <<<"$c"
  read -ra argv <<<"$args"
  fresh
  eval "$setup"
  for mode in write --dry-run; do
    status=0
    err=$("$updpack" create -q -o out/Update.exe --stub stub.bin --base old ${mode/write/} "${argv[@]}" new 2>&1) ||
      status=$?
    [ "$status" -eq 1 ] || fail "$label ($mode): status $status: $err"
    grep -qE "^updpack: $pattern" <<<"$err" || fail "$label ($mode): unexpected message: $err"
    [ -z "$(ls -A out)" ] || fail "$label ($mode): left $(ls -A out)"
  done
done

# Every problem is reported, each on a line of its own, and nothing else.
fresh
mkdir new/bgm; printf x >new/bgm/t.ogg; ln -s a.dat new/data/link; printf x >new/fwn.hvl
err=$("$updpack" create -q -o out/Update.exe --stub stub.bin --base old new 2>&1) && fail "three problems accepted"
[ "$(wc -l <<<"$err")" -eq 3 ] || fail "not one line per problem: $err"
[ -z "$(ls -A out)" ] || fail "left $(ls -A out)"

# A usage error: --base takes one folder.
fresh
status=0; "$updpack" create -o out/Update.exe --stub stub.bin --base old new new 2>/dev/null || status=$?
[ "$status" -eq 2 ] || fail "--base with two folders: status $status"

# What is not refused: a removed file is a warning, uninst.lst a note.
fresh
printf gone >old/data/gone.dat; printf 'publisher\0' >new/uninst.lst
err=$("$updpack" create -q -o out/Update.exe --stub stub.bin --base old new 2>&1) || fail "refused: $err"
grep -q "note:" <<<"$err" && fail "-q did not silence the note: $err"
err=$("$updpack" create -o out/Update.exe --stub stub.bin --base old new 2>&1 >/dev/null) || fail "refused: $err"
grep -q "^updpack: warning: old/data/gone.dat: not in the new release: the updater cannot delete files" <<<"$err" ||
  fail "no warning: $err"
grep -q "^updpack: note: new/uninst.lst: never packed" <<<"$err" || fail "no note: $err"
"$updpack" list out/Update.exe | grep -q 'uninst' && fail "uninst.lst packed"
echo ok
