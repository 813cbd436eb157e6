#!/usr/bin/env bash
# updpack.exe under Wine against the Linux updpack: the same inputs give
# byte-identical updater files, with a Japanese file name in a folder whose
# path the ANSI code page (932 here) cannot hold; a name too long is refused
# with the Linux tool's message, read back from the program's output; folders
# dropped onto it pack as create, and two as the update from the older one;
# list and verify read a file there as the Linux tool does; the help is the
# same. Nine of these runs share one Wine start, under cmd. In a console of
# its own, as Explorer opens one for a drop or a double click, the refusal
# reads correctly, the progress bar is drawn, and every run waits for a key
# (a bare one shows the help); from cmd under code page 437 the Japanese still
# reads correctly and nothing waits. Wine runs with a Japanese user locale,
# so both tools speak Japanese; the sample releases dropped in a console read
# as the expected Japanese lines, and as the English ones with --lang en.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
exe=$WINDOWS_BUILD_DIR/updpack.exe
stub=$WINDOWS_BUILD_DIR/updater.exe
updpack=$BUILD_DIR/updpack
for f in "$exe" "$stub" "$updpack"; do [ -f "$f" ] || { echo "missing $f (build the windows and native presets)"; exit 1; }; done
. "$here/headless.sh"

tmp=$(mktemp -d); trap 'wine_stop; rm -rf "$tmp"' EXIT
# updpack.exe beside its default stub, as in the Windows ZIP.
mkdir "$tmp/bin"
cp "$exe" "$stub" "$tmp/bin/"
bin_win=$(winpath "$tmp/bin")
# Standard error also carries what Wine and qemu say of themselves; only
# updpack's own lines are compared.
own_lines() { grep -a '^updpack: ' || true; }

# Nine runs of updpack.exe in one Wine start (each start costs seconds under
# qemu): a batch file run by cmd, each run's standard output, standard error
# and status in files N.out, N.err, N.status of the work folder. The names
# that code page 932 cannot hold come in as the batch file's arguments: its
# own text is read in that code page.
cat >"$tmp/runs.bat" <<BAT
@echo off
set exe=$bin_win\updpack.exe
rem Run 1 takes more arguments than :run passes on.
"%exe%" create -o Update_win.exe --brand "Kestrel Works" --title "Ashen Vale" --icon ashen.ico --file-version 1.2 --product-name "Ashen Vale" --elevate %1 >1.out 2>1.err
echo status %errorlevel% >1.status
call :run 2 list %2
call :run 3 verify Good_update.exe
call :run 4 verify Damaged_update.exe
call :run 5 --help
call :run 6 create --help
call :run 7 create -o x_update.exe long
call :run 8 %1
call :run 9 old new
goto :eof
:run
set n=%1
shift
"%exe%" %1 %2 %3 %4 %5 %6 %7 %8 %9 >%n%.out 2>%n%.err
echo status %errorlevel% >%n%.status
goto :eof
BAT
sed -i 's/$/\r/' "$tmp/runs.bat"
batch() {
  local status=0
  rm -f "$tmp/work/"[0-9].*
  (cd "$tmp/work" && wine_step "nine runs of updpack.exe under cmd" 600 "$tmp/fault.log" \
    wine cmd /c "$(winpath "$tmp/runs.bat")" "$folder" 패치_update.exe) || status=$?
  cat "$tmp/work/"[0-9].err >>"$tmp/fault.log" 2>/dev/null || true
  return $status
}
# Whether a run of the batch said nothing, or never ran.
silent_run() {
  local n
  for n in 1 2 3 4 5 6 7 8 9; do
    [ -f "$tmp/work/$n.status" ] || return 0
    [ -s "$tmp/work/$n.out" ] || [ -n "$(own_lines <"$tmp/work/$n.err")" ] || return 0
  done
  return 1
}
# Run N as the Linux tool's output would read: its standard output, then its
# own lines of standard error; its status in $status.
result() {
  local n=$1
  { cat "$tmp/work/$n.out"; own_lines <"$tmp/work/$n.err"; } >"$tmp/out"
  status=$(awk '{ print $2 }' "$tmp/work/$n.status")
}
said() { printf '%s [standard error as written: %s]' "$(cat "$tmp/out")" "$(cat "$tmp/work/$1.err")"; }

# "폴더" (Korean) is in no Japanese code page.
folder='폴더 release'
mkdir -p "$tmp/work/$folder"
cd "$tmp/work"
printf 'readme\r\n' >"$folder/readme.txt"
printf '日本語の中身' >"$folder/日本語.txt"
head -c 300000 /dev/urandom >"$folder/data.pak"
# Made for another game, with its icon, version information and manifest, as
# both tools make it the same bytes.
python3 "$here/../helpers/make_test_icon.py" ashen.ico 16x16 png48x48
"$updpack" create -q --stub "$stub" -o Update_linux.exe --brand "Kestrel Works" --title "Ashen Vale" --icon ashen.ico \
  --file-version 1.2 --product-name "Ashen Vale" --elevate "$folder" || fail "updpack create"
"$updpack" create -q --stub "$stub" -o Plain_linux.exe "$folder" || fail "updpack create"
"$updpack" list Update_linux.exe >"$tmp/list.linux"
grep -q '^ゲーム: Software\\Kestrel Works\\Ashen Vale、' "$tmp/list.linux" || fail "the game: $(grep ゲーム "$tmp/list.linux")"
grep -q ' 日本語\.txt ' "$tmp/list.linux" || fail "the Japanese name is not stored as Shift_JIS"
# The updater's own reader, given a path that the ANSI code page cannot hold.
cp Update_linux.exe 패치_update.exe
cp Update_linux.exe Good_update.exe
# verify: on a good file and on one whose data.pak is damaged.
cp Update_linux.exe Damaged_update.exe
position=$(awk '$2 == "data.pak" { print $5 }' "$tmp/list.linux")
printf 'X' | dd of=Damaged_update.exe bs=1 seek=$((position + 1000)) conv=notrunc status=none
# A name too long.
long='日本語のながいなまえ.txt'
mkdir long
printf x >"long/$long"
linux_message=$("$updpack" create --stub "$stub" -o x_update.exe long 2>&1 >/dev/null) && fail "updpack accepted $long"
# Two dropped folders: the one with the older files is the base.
mkdir old
cp -a "$folder" new
cp -p "$folder/readme.txt" "$folder/日本語.txt" old/
touch -d '2020-01-01' old/*
printf 'new data' >new/data.pak
"$updpack" create -q --stub "$stub" --base old -o Update_base.exe new || fail "updpack create --base"
mkdir "$tmp/samples"
cp -a "$here/../../samples/releases/1.00" "$here/../../samples/releases/1.01" "$tmp/samples/"
(cd "$tmp/samples" && "$updpack" create -q --stub "$stub" --base 1.00 -o "$tmp/work/sample_linux.exe" 1.01) ||
  fail "updpack create of the sample releases"

wine_tried "nine runs of updpack.exe" silent_run "$tmp/fault.log" batch || fail "cmd running updpack.exe: $(tail -5 "$tmp/fault.log")"

result 1
[ "$status" = 0 ] || fail "updpack.exe create: status $status: $(said 1)"
cmp Update_win.exe Update_linux.exe || fail "updpack.exe and updpack wrote different files"
grep -q '^Update_win.exe を作りました（収録ファイル 4 個、検証リストを含む。' "$tmp/out" || fail "no summary: $(said 1)"

result 2
[ "$status" = 0 ] || fail "updpack.exe list: status $status: $(said 2)"
diff "$tmp/list.linux" "$tmp/out" || fail "updpack.exe list differs from updpack list"

# verify: the same outcomes and the same status as the Linux tool.
n=3
for file in Good_update.exe Damaged_update.exe; do
  expected=0; "$updpack" verify "$file" >"$tmp/verify.linux" 2>"$tmp/verify.err" || expected=$?
  cat "$tmp/verify.err" >>"$tmp/verify.linux"
  result $n
  [ "$status" = "$expected" ] || fail "updpack.exe verify $file: status $status, the Linux tool's $expected: $(said $n)"
  diff "$tmp/verify.linux" "$tmp/out" || fail "updpack.exe verify $file differs from updpack verify"
  n=$((n + 1))
done
grep -q '^    1  Mismatch ' "$tmp/verify.linux" || fail "the damaged entry was not found: $(cat "$tmp/verify.linux")"

# The help is the same text.
for help in --help 'create --help'; do
  "$updpack" $help >"$tmp/help.linux"
  result $n
  [ "$status" = 0 ] || fail "updpack.exe $help: status $status: $(said $n)"
  diff "$tmp/help.linux" "$tmp/out" || fail "updpack.exe $help differs from updpack $help"
  n=$((n + 1))
done

# A refusal: the message is the Linux tool's, Japanese included, as UTF-8.
result 7
[ "$status" = 1 ] || fail "updpack.exe: status $status for a name too long: $(said 7)"
grep -qxF "$linux_message" "$tmp/out" || fail "updpack.exe said: $(said 7); updpack said: $linux_message"
[ ! -e x_update.exe ] || fail "a refused run wrote its output"

# Dropped folders: one is packed beside itself; of two, the older files are the base.
result 8
[ "$status" = 0 ] || fail "one folder dropped: status $status: $(said 8)"
cmp "${folder}_update.exe" Plain_linux.exe || fail "the dropped folder did not give the file create gives"
result 9
[ "$status" = 0 ] || fail "two folders dropped: status $status: $(said 9)"
grep -q "^old（旧版: ファイルの日時から判断）から new へのアップデート" "$tmp/out" || fail "which is the base: $(said 9)"
cmp new_update.exe Update_base.exe || fail "the two dropped folders did not give the file create --base gives"

# In a console: Wine gives a program started from a terminal a real console,
# its own, as Explorer gives a dropped-onto program. What the console drew
# in $tmp/out, the status in $status.
in_console() {
  local step=$1 shown=0
  shift
  (cd "$tmp/work" && wine_step "$step" 330 - python3 "$here/in_console.py" --limit 300 "$@" >"$tmp/out" 2>>"$tmp/fault.log") ||
    shown=$?
  cat "$tmp/out" >>"$tmp/fault.log"
  return $shown
}
# Whether the console showed nothing of updpack.exe.
silent_console() { ! grep -aq -e updpack -e 'Press any key' -e 'キーを押すと' "$tmp/out"; }
console() {
  local step=$1
  status=0
  wine_tried "$step" silent_console "$tmp/fault.log" in_console "$@" || status=$?
}
mkdir big
head -c $((12 << 20)) /dev/urandom >big/data.pak
console "create in a console" --key wine "$tmp/bin/updpack.exe" create -o big_update.exe big
[ "$status" = 0 ] || fail "create in a console: status $status: $(cat "$tmp/out")"
grep -q '100% \[#*\] 12\.0 MiB / 12\.0 MiB' "$tmp/out" || fail "no progress bar: $(cat "$tmp/out")"
grep -qx 'big_update.exe を作りました（収録ファイル 2 個、検証リストを含む。データ 12582992 バイト）' "$tmp/out" ||
  fail "no summary: $(cat "$tmp/out")"
console "a refused drop in a console" --key wine "$tmp/bin/updpack.exe" long
[ "$status" = 1 ] || fail "a refused drop in a console: status $status: $(cat "$tmp/out")"
grep -qxF "$linux_message" "$tmp/out" || fail "the console showed: $(cat "$tmp/out"); updpack said: $linux_message"
[ ! -e long_update.exe ] || fail "a refused drop wrote its output"
# Double-clicked: the help, kept on screen.
console "run bare in a console" --key wine "$tmp/bin/updpack.exe"
[ "$status" = 2 ] || fail "run bare in a console: status $status: $(cat "$tmp/out")"
grep -qx '使い方: updpack \[オプション\] サブコマンド' "$tmp/out" || fail "run bare, the console showed: $(cat "$tmp/out")"
# The sample releases dropped, as a Japanese publisher drops them: the window
# reads as the expected lines, Japanese in this Japanese Wine, English with
# --lang en. The console shows standard output and error as they come, so
# the lines are compared in sorted order, the progress bar and the prompt
# left out, and so are the lines that Wine and qemu say of their own
# processes (a helper of Wine's that crashed under qemu says so there).
cp -a "$here/../../samples/releases/1.00" "$here/../../samples/releases/1.01" "$tmp/work/"
for lang in ja en; do
  rm -f "$tmp/work/1.01_update.exe"
  options=()
  [ $lang = ja ] || options=(--lang en)
  console "the sample releases dropped ($lang)" --key wine "$tmp/bin/updpack.exe" 1.00 1.01 "${options[@]}"
  [ "$status" = 0 ] || fail "the sample releases dropped ($lang): status $status: $(cat "$tmp/out")"
  python3 - "$tmp/out" "$here/../data/drop_window/1.00_1.01.$lang.txt" <<'EOF' ||
import re, sys
shown = open(sys.argv[1], encoding="utf-8", errors="replace").read().splitlines()
expected = open(sys.argv[2], encoding="utf-8").read().splitlines()
wine_own = re.compile(r"\s*(qemu: |wine: |wine client error)")
kept = sorted(l.rstrip() for l in shown
              if l.strip() and not re.match(r"\s*\d+% \[", l) and not wine_own.match(l)
              and "Press any key" not in l and "キーを押すと" not in l)
if kept != sorted(expected):
    sys.exit("\n".join(["shown:"] + kept + ["expected:"] + sorted(expected)))
EOF
    fail "the $lang drop window of the sample releases differs from the expected lines"
  cmp "$tmp/work/1.01_update.exe" "$tmp/work/sample_linux.exe" || fail "the dropped sample releases gave another file ($lang)"
done
# Input redirected, as a script would run it: nobody could answer, so no wait.
console "a refused drop, input redirected" sh -c 'exec wine "$0" long </dev/null' "$tmp/bin/updpack.exe"
[ "$status" = 1 ] || fail "a refused drop with input redirected: status $status: $(cat "$tmp/out")"
# From a command prompt whose code page holds no Japanese: the console is
# shared with cmd, so there is no wait, and the name still reads correctly.
console "a refused drop from cmd" wine cmd /c "chcp 437 & $bin_win\\updpack.exe long"
[ "$status" = 1 ] || fail "a refused drop from cmd: status $status: $(cat "$tmp/out")"
grep -qxF "$linux_message" "$tmp/out" || fail "under code page 437 the console showed: $(cat "$tmp/out")"
# Signing: the path reaches the command through cmd as data, whatever the
# folder's name holds, with {} and "{}" alike. The signing command is a batch
# file that records its arguments and copies over the file it is given the
# one the Linux tool signed from the same release, which holds the same
# package; the run then takes that for signed. One Wine start: the names are
# written into the batch file, % doubled, each inside double quotes. Wine's
# cmd reads the value of a variable again for variables (the path of a
# folder named 100%DATE% comes out with the date in it, and a lone % pairs
# with the next one), where Windows' does not, so no name here holds a %.
mkdir sign_rel
printf 'signed data' >sign_rel/a.txt
cat >"$tmp/fakesign.py" <<'EOF'
import struct, sys
data = bytearray(open(sys.argv[1], "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
struct.pack_into("<II", data, pe + 24 + 128, len(data), 16)
open(sys.argv[1], "wb").write(data + b"\0" * 16)
EOF
"$updpack" create -q --stub "$stub" -o "$tmp/bin/signed.exe" --sign "python3 $tmp/fakesign.py {}" sign_rel ||
  fail "updpack create --sign"
printf '@echo off\r\n>>"%%~dp0args.txt" echo %%*\r\ncopy /b /y "%%~dp0signed.exe" %%1 >nul\r\n' >"$tmp/bin/sign.bat"
sign_names=('a&echo pwned&b' 'a^&b' 'a(b)!c' '`touch pwned`')
{
  printf '@echo off\r\n'
  for i in "${!sign_names[@]}"; do
    mkdir "${sign_names[$i]}"
    printf '"%s\\updpack.exe" create -q -o "%s\\Update.exe" --sign "%s\\sign.bat {} \\"{}\\"" sign_rel >s%d.out 2>s%d.err\r\n' \
      "$bin_win" "${sign_names[$i]//%/%%}" "$bin_win" "$i" "$i"
    printf 'echo status %%errorlevel%% >s%d.status\r\n' "$i"
  done
} >"$tmp/signs.bat"
sign_batch() {
  rm -f s[0-9].* "$tmp/bin/args.txt"
  (wine_step "updpack.exe signing" 300 "$tmp/fault.log" wine cmd /c "$(winpath "$tmp/signs.bat")")
}
# Whether a run of the signing batch never ran, or said nothing.
silent_signing() {
  local i
  for i in "${!sign_names[@]}"; do [ -f "s$i.status" ] || return 0; done
  return 1
}
wine_tried "updpack.exe signing" silent_signing "$tmp/fault.log" sign_batch ||
  fail "cmd running the signing batch: $(tail -5 "$tmp/fault.log")"
[ -z "$(find "$tmp" -name pwned)" ] || fail "signing: a command in a folder's name ran"
for i in "${!sign_names[@]}"; do
  name=${sign_names[$i]}
  status=$(awk '{ print $2 }' "s$i.status" 2>/dev/null || echo none)
  [ "$status" = 0 ] || fail "signing in $name: status $status: $(cat "s$i.out" "s$i.err" "$tmp/bin/args.txt" 2>/dev/null)"
  cmp -s "$name/Update.exe" "$tmp/bin/signed.exe" || fail "signing in $name: not the signed file"
done
# One line a run, in order: the same path twice, each in its folder.
python3 - "$tmp/bin/args.txt" "${sign_names[@]}" <<'EOF' || fail "signing: the arguments: $(cat "$tmp/bin/args.txt")"
import re, sys
lines = open(sys.argv[1], "rb").read().decode("utf-8", "replace").splitlines()
names = sys.argv[2:]
assert len(lines) == len(names), lines
for line, name in zip(lines, names):
    m = re.fullmatch(r'"([^"]*)" "([^"]*)" ?', line)
    assert m and m.group(1) == m.group(2), line
    # The run's temporary file beside Update.exe, which is signed before it
    # takes the final name.
    assert re.fullmatch(re.escape(name) + r"\\updpack-[0-9a-f]{16}-[A-Za-z0-9]{6}\.tmp", m.group(1)), (name, line)
EOF
echo "updpack.exe and updpack agree"
