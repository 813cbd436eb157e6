#!/usr/bin/env bash
# updpack.exe under Wine against the Linux updpack: the same inputs give
# byte-identical updater files, with a Japanese file name in a folder whose
# path the ANSI code page (932 here) cannot hold; a name too long is refused
# with the Linux tool's message, read back from the program's output; folders
# dropped onto it pack as create, and two as the update from the older one;
# list and verify read a file there as the Linux tool does; the help is the
# same. In a console of
# its own, as Explorer opens one for a drop or a double click, the refusal
# reads correctly, the progress bar is drawn, and every run waits for a key
# (a bare one shows the help); from cmd under code page 437 the Japanese still
# reads correctly and nothing waits.
# Wine runs in a prefix of its own, kept in the build folder between runs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$WINDOWS_BUILD_DIR/updpack.exe
stub=$WINDOWS_BUILD_DIR/updater.exe
updpack=$BUILD_DIR/updpack
for f in "$exe" "$stub" "$updpack"; do [ -f "$f" ] || { echo "missing $f (build the windows and native presets)"; exit 1; }; done
command -v wine >/dev/null || { echo "wine is missing (./dev setup installs it)"; exit 77; }
fail() { echo "FAIL: $*"; exit 1; }

export WINEPREFIX=${UPDPACK_EXE_WINEPREFIX:-$BUILD_DIR/updpack-exe-wine/prefix} WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
# ja_JP: code page 932 is the ANSI code page, as on a Japanese Windows.
export LANG=ja_JP.UTF-8 QEMU_RESERVED_VA=0x81000000
unset LC_ALL LC_CTYPE LC_MESSAGES
mkdir -p "$(dirname "$WINEPREFIX")"
# Wine processes left in the prefix by an earlier run that was cut short
# would make every run of this one hang.
bash "$here/../../e2e/stop_wine.sh"
# A new prefix takes minutes under qemu; it is made once, before the timed runs.
[ -f "$WINEPREFIX/system.reg" ] || timeout -k 10 1800 wineboot -i >/dev/null 2>&1 || true

tmp=$(mktemp -d); trap 'bash "$here/../../e2e/stop_wine.sh"; rm -rf "$tmp"' EXIT
# updpack.exe beside its default stub, as in the Windows ZIP.
mkdir "$tmp/bin"
cp "$exe" "$stub" "$tmp/bin/"
# Standard error also carries what Wine and qemu say of themselves: 32-bit
# Wine's own processes fail now and then under qemu-i386, without harm to
# the run, and their words vary. Only updpack's own lines are kept.
own_lines() { grep -a '^updpack: ' || true; }

# Runs updpack.exe in the folder $tmp/work; its standard output, then its
# own lines of standard error, in $tmp/out. Both files are opened to append:
# a Wine process with a file position of its own would otherwise write over
# what updpack.exe wrote.
run_exe() {
  local status=0
  : >"$tmp/out"
  : >"$tmp/err.raw"
  (cd "$tmp/work" && timeout -k 10 600 wine "$tmp/bin/updpack.exe" "$@" </dev/null >>"$tmp/out" 2>>"$tmp/err.raw") ||
    status=$?
  own_lines <"$tmp/err.raw" >>"$tmp/out"
  return $status
}

# "폴더" (Korean) is in no Japanese code page.
folder='폴더 release'
mkdir -p "$tmp/work/$folder"
cd "$tmp/work"
printf 'readme\r\n' >"$folder/readme.txt"
printf '日本語の中身' >"$folder/日本語.txt"
head -c 300000 /dev/urandom >"$folder/data.pak"

run_exe create -o 'Update_win.exe' "$folder" || fail "updpack.exe create: $(cat "$tmp/out")"
"$updpack" create -q --stub "$stub" -o Update_linux.exe "$folder" || fail "updpack create"
cmp Update_win.exe Update_linux.exe || fail "updpack.exe and updpack wrote different files"
grep -q '^wrote Update_win.exe: 4 entries with the verification list' "$tmp/out" || fail "no summary: $(cat "$tmp/out")"
"$updpack" list Update_win.exe >"$tmp/list.linux"
grep -q ' 日本語\.txt ' "$tmp/list.linux" || fail "the Japanese name is not stored as Shift_JIS"
# The updater's own reader, given a path that the ANSI code page cannot hold.
cp Update_win.exe "$folder/패치_update.exe"
run_exe list "$folder/패치_update.exe" || fail "updpack.exe list: $(cat "$tmp/out")"
diff "$tmp/list.linux" "$tmp/out" || fail "updpack.exe list differs from updpack list"
rm "$folder/패치_update.exe"

# verify: the same outcomes and the same status as the Linux tool, on a good
# file and on one whose data.pak is damaged.
cp Update_win.exe Damaged_update.exe
position=$("$updpack" list Damaged_update.exe | awk '$2 == "data.pak" { print $5 }')
printf 'X' | dd of=Damaged_update.exe bs=1 seek=$((position + 1000)) conv=notrunc status=none
for file in Update_win.exe Damaged_update.exe; do
  expected=0; "$updpack" verify "$file" >"$tmp/verify.linux" 2>"$tmp/verify.err" || expected=$?
  cat "$tmp/verify.err" >>"$tmp/verify.linux"
  status=0; run_exe verify "$file" || status=$?
  [ "$status" = "$expected" ] || fail "updpack.exe verify $file: status $status, the Linux tool's $expected"
  diff "$tmp/verify.linux" "$tmp/out" || fail "updpack.exe verify $file differs from updpack verify"
done
grep -q '^    1  Mismatch ' "$tmp/verify.linux" || fail "the damaged entry was not found: $(cat "$tmp/verify.linux")"

# The help is the same text.
for help in --help 'create --help'; do
  "$updpack" $help >"$tmp/help.linux"
  run_exe $help || fail "updpack.exe $help: $(cat "$tmp/out")"
  diff "$tmp/help.linux" "$tmp/out" || fail "updpack.exe $help differs from updpack $help"
done

# A refusal: the message is the Linux tool's, Japanese included, as UTF-8.
long='日本語のながいなまえ.txt'
mkdir "$tmp/work/long"
printf x >"long/$long"
linux_message=$("$updpack" create --stub "$stub" -o x_update.exe long 2>&1 >/dev/null) && fail "updpack accepted $long"
status=0; run_exe create -o x_update.exe long || status=$?
[ "$status" = 1 ] || fail "updpack.exe: status $status for a name too long"
grep -qxF "$linux_message" "$tmp/out" || fail "updpack.exe said: $(cat "$tmp/out"); updpack said: $linux_message"
[ ! -e x_update.exe ] || fail "a refused run wrote its output"

# Dropped folders: one is packed beside itself; of two, the older files are the base.
run_exe "$folder" || fail "one folder dropped: $(cat "$tmp/out")"
cmp "${folder}_update.exe" Update_linux.exe || fail "the dropped folder did not give the file create gives"
mkdir old
cp -p "$folder/readme.txt" "$folder/日本語.txt" old/
touch -d '2020-01-01' old/*
printf 'new data' >"$folder/data.pak"
run_exe old "$folder" || fail "two folders dropped: $(cat "$tmp/out")"
grep -q "the update from old (older files: the base) to $folder" "$tmp/out" || fail "which is the base: $(cat "$tmp/out")"
"$updpack" create -q --stub "$stub" --base old -o Update_base.exe "$folder" || fail "updpack create --base"
cmp "${folder}_update.exe" Update_base.exe || fail "the two dropped folders did not give the file create --base gives"

# In a console: Wine gives a program started from a terminal a real console,
# its own, as Explorer gives a dropped-onto program. Lines as the console drew them.
in_console() {
  local status=0
  (cd "$tmp/work" && python3 "$here/in_console.py" "$@" >"$tmp/out") || status=$?
  return $status
}
mkdir big
head -c $((12 << 20)) /dev/urandom >big/data.pak
in_console --key wine "$tmp/bin/updpack.exe" create -o big_update.exe big ||
  fail "create in a console: $(cat "$tmp/out")"
grep -q '100% \[#*\] 12\.0 MiB / 12\.0 MiB' "$tmp/out" || fail "no progress bar: $(cat "$tmp/out")"
grep -qx 'wrote big_update.exe: 2 entries with the verification list, 12582992 bytes of data' "$tmp/out" ||
  fail "no summary: $(cat "$tmp/out")"
status=0; in_console --key wine "$tmp/bin/updpack.exe" long || status=$?
[ "$status" = 1 ] || fail "a refused drop in a console: status $status: $(cat "$tmp/out")"
grep -qxF "$linux_message" "$tmp/out" || fail "the console showed: $(cat "$tmp/out"); updpack said: $linux_message"
[ ! -e long_update.exe ] || fail "a refused drop wrote its output"
# Double-clicked: the help, kept on screen.
status=0; in_console --key wine "$tmp/bin/updpack.exe" || status=$?
[ "$status" = 2 ] || fail "run bare in a console: status $status: $(cat "$tmp/out")"
grep -qx 'Usage: updpack \[OPTIONS\] SUBCOMMAND' "$tmp/out" || fail "run bare, the console showed: $(cat "$tmp/out")"
# Input redirected, as a script would run it: nobody could answer, so no wait.
status=0; in_console sh -c 'exec wine "$0" long </dev/null' "$tmp/bin/updpack.exe" || status=$?
[ "$status" = 1 ] || fail "a refused drop with input redirected: status $status: $(cat "$tmp/out")"
# From a command prompt whose code page holds no Japanese: the console is
# shared with cmd, so there is no wait, and the name still reads correctly.
bin_win="Z:${tmp//\//\\}\\bin"
status=0; in_console wine cmd /c "chcp 437 & $bin_win\\updpack.exe long" || status=$?
[ "$status" = 1 ] || fail "a refused drop from cmd: status $status: $(cat "$tmp/out")"
grep -qxF "$linux_message" "$tmp/out" || fail "under code page 437 the console showed: $(cat "$tmp/out")"
echo "updpack.exe and updpack agree"
