#!/usr/bin/env bash
# updpack speaks Japanese where the user's language is Japanese: the locale
# variables choose (the first of LC_ALL, LC_MESSAGES and LANG that is set),
# --lang overrides them anywhere on the command line. The drop window of the
# sample releases reads as the expected lines in each language, columns
# aligned by display width; --json and the exit statuses are the same in
# every language (a run with --json speaks English throughout); the Windows
# ZIP readme shows the Japanese window; an installed tool finds its
# catalogue, and a tool without one speaks English.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
use_real_stub

# in_locale VARIABLE=VALUE... -- COMMAND...: the command with exactly these locale variables.
in_locale() {
  local settings=()
  while [ "$1" != -- ]; do settings+=("$1"); shift; done
  shift
  env -u LC_ALL -u LC_MESSAGES -u LANG -u LANGUAGE "${settings[@]}" "$@"
}

ja='updpack: frobnicate: サブコマンドでも、ファイルやフォルダでもありません（使い方はすべて updpack --help で表示されます）'
en='updpack: frobnicate: not a subcommand, nor a file or folder (updpack --help shows every form)'
# environment|arguments before the word|expected line
cases=(
  "LANG=C||$en"
  "LANG=ja_JP.UTF-8||$ja"
  "LANG=ja_JP.eucJP||$ja"
  "LANG=ja||$ja"
  "LANG=en_US.UTF-8||$en"
  "LANG=C LC_MESSAGES=ja_JP.UTF-8||$ja"
  "LANG=ja_JP.UTF-8 LC_ALL=C||$en"
  "LANG=C LC_ALL=ja_JP.UTF-8 LC_MESSAGES=C||$ja"
  "LANG=C LANGUAGE=ja||$en"
  "LANG=C|--lang ja|$ja"
  "LANG=C|--lang=ja|$ja"
  "LC_ALL=ja_JP.UTF-8|--lang en|$en"
  "LANG=ja_JP.UTF-8|--lang en --lang ja|$ja"
)
for c in "${cases[@]}"; do
  IFS='|' read -r environment options expected <<<"$c"
  status=0
  # shellcheck disable=SC2086
  said=$(in_locale $environment -- "$updpack" $options frobnicate 2>&1) || status=$?
  [ "$status" = 2 ] || fail "$environment $options: status $status"
  [ "$said" = "$expected" ] || fail "$environment $options: said \"$said\", not \"$expected\""
done
status=0
said=$(in_locale LANG=ja_JP.UTF-8 -- "$updpack" --lang fr frobnicate 2>&1) || status=$?
[ "$status" = 2 ] && [ "$said" = "updpack: --lang fr: ja か en を指定してください" ] ||
  fail "--lang fr: status $status: $said"

# The drop window of the sample releases 1.00 and 1.01, in each language;
# --lang among the dropped folders as a shortcut's arguments would put it.
cp -a "$SOURCE_DIR/samples/releases/1.00" "$SOURCE_DIR/samples/releases/1.01" "$tmp/"
cd "$tmp"
for lang in ja en; do
  for form in locale option; do
    rm -f 1.01_update.exe
    if [ $form = locale ]; then
      in_locale LANG=$([ $lang = ja ] && echo ja_JP.UTF-8 || echo C.UTF-8) -- \
        "$updpack" 1.00 1.01 >window.out 2>window.err || fail "$lang drop: status $?: $(cat window.err)"
    else
      in_locale LANG=$([ $lang = ja ] && echo C.UTF-8 || echo ja_JP.UTF-8) -- \
        "$updpack" 1.00 --lang $lang 1.01 >window.out 2>window.err || fail "$lang drop: status $?: $(cat window.err)"
    fi
    diff "$SOURCE_DIR/tests/data/drop_window/1.00_1.01.$lang.txt" <(cat window.out window.err) ||
      fail "the $lang drop window ($form) differs from the expected lines"
    cp 1.01_update.exe "update.$lang.$form.exe"
  done
done
cmp update.ja.locale.exe update.en.locale.exe || fail "the language changed the updater file"
# The Windows ZIP readme shows the Japanese window as it is.
while IFS= read -r line; do
  grep -qxF "    $line" "$SOURCE_DIR/packaging/readme.txt" || fail "the readme's Japanese window lacks: $line"
done <"$SOURCE_DIR/tests/data/drop_window/1.00_1.01.ja.txt"
# Decision lines: each path starts at the same display column as the English's.
python3 - window.out "$SOURCE_DIR/tests/data/drop_window/1.00_1.01.ja.txt" <<'PY' || fail "columns out of line"
import sys, unicodedata
def width(text):
    return sum(2 if unicodedata.east_asian_width(c) in "WF" else 1 for c in text)
for path in sys.argv[1:]:
    lines = [l.rstrip("\n") for l in open(path, encoding="utf-8")]
    starts = {width(l[: l.rindex("  ") + 2]) for l in lines if " " in l and "/" in l and "updpack:" not in l
              and "（" not in l.split("  ")[0] and "(" not in l.split("  ")[0]}
    if len(starts) != 1:
        sys.exit(f"{path}: paths start at columns {sorted(starts)}")
PY

# Machine output is the same in every language, and so is every message
# beside it: with --json the whole run speaks English. The cases carry the
# texts that lower rooms word: a stub without a game record or resources, a
# missing verification list, an entry that cannot be written, a list that
# cannot be updated.
stub_image plain_stub.bin
"$updpack" create -q --no-verify --stub plain_stub.bin -o plain_update.exe 1.01
mkdir -p blocked/game.ini && printf 'x' >blocked/uninst.lst
mkdir listless && : >listless/uninst.lst
for command in "list update.ja.locale.exe" "verify update.ja.locale.exe" "preview update.ja.locale.exe 1.00" \
  "list plain_update.exe" "verify plain_update.exe" "preview plain_update.exe blocked" \
  "preview plain_update.exe listless" "create --dry-run --json -o x_update.exe --base 1.00 1.01"; do
  status_ja=0 status_en=0
  # shellcheck disable=SC2086
  in_locale LANG=ja_JP.UTF-8 -- "$updpack" $command --json >json.ja 2>err.ja || status_ja=$?
  # shellcheck disable=SC2086
  in_locale LANG=C.UTF-8 -- "$updpack" $command --json >json.en 2>err.en || status_en=$?
  [ "$status_ja" = "$status_en" ] || fail "$command: status $status_ja in Japanese, $status_en in English"
  [ -s json.en ] && cmp -s json.ja json.en || fail "$command --json differs in Japanese: $(diff json.en json.ja | head -5)"
  cmp -s err.ja err.en || fail "$command --json: messages differ in Japanese: $(diff err.en err.ja | head -5)"
  cat json.en err.en >>compared.txt
done
for text in '"problem": "a folder stands' '"problem": "it is empty' 'the stub holds no game record' \
  'no verification list was found'; do
  grep -qF "$text" compared.txt || fail "not compared: $text"
done
# A JSON run is English from the first word: a refused command line and the
# system's own text of a failure too, whatever the locale and --lang say.
for command in "list --json nonexist" "list --json" "--lang ja list nonexist --json" "verify --json nonexist" \
  "preview --json nonexist ." "create --json -o x_update.exe nonexist"; do
  status=0
  # shellcheck disable=SC2086
  in_locale LANG=ja_JP.UTF-8 -- "$updpack" $command >said.out 2>said.err || status=$?
  [ "$status" != 0 ] || fail "$command: status 0"
  # preview's message box is the updater's own text, Japanese in every run.
  [ "${command%% *}" = preview ] && : >said.out
  ! LC_ALL=C grep -q '[^ -~]' said.out said.err || fail "$command --json: not English: $(cat said.out said.err)"
done
in_locale LANG=ja_JP.UTF-8 -- "$updpack" list --json nonexist >said.out 2>said.err || true
[ ! -s said.out ] && [ "$(cat said.err)" = "updpack: nonexist: cannot be opened: No such file or directory" ] ||
  fail "list --json of a missing file said: $(cat said.out said.err)"
in_locale LANG=ja_JP.UTF-8 -- "$updpack" list --json >said.out 2>said.err || true
[ ! -s said.out ] && [ "$(cat said.err)" = "updpack: list: FILE is required; see updpack list --help" ] ||
  fail "list --json without its file said: $(cat said.out said.err)"
# Without --json the same refusals are Japanese, as the locale asks.
in_locale LANG=ja_JP.UTF-8 -- "$updpack" list nonexist 2>said.err || true
LC_ALL=C grep -q '[^ -~]' said.err || fail "list of a missing file in Japanese said: $(cat said.err)"

# Installed: the tool finds its catalogue under the prefix, from any folder.
cmake --install "$BUILD_DIR" --prefix "$tmp/prefix" >install.out || fail "install: $(cat install.out)"
[ -f "$tmp/prefix/share/locale/ja/LC_MESSAGES/updpack.mo" ] || fail "no catalogue installed"
said=$(cd / && in_locale LANG=ja_JP.UTF-8 -- "$tmp/prefix/bin/updpack" frobnicate 2>&1) || true
[ "$said" = "$ja" ] || fail "the installed tool said: $said"
# A tool without its catalogue speaks English, never an empty line.
mkdir alone
cp "$updpack" alone/
said=$(in_locale LANG=ja_JP.UTF-8 -- alone/updpack frobnicate 2>&1) || true
[ "$said" = "$en" ] || fail "the tool without a catalogue said: $said"
# English throughout: the system's own text of a failure too, as nothing of
# the environment is changed for a catalogue it does not have.
said=$(in_locale LANG=ja_JP.UTF-8 -- alone/updpack list nonexist 2>&1) || true
[ "$said" = "updpack: nonexist: cannot be opened: No such file or directory" ] ||
  fail "the tool without a catalogue, on a missing file, said: $said"
echo "the locale and --lang choose the language; the drop window, JSON and statuses are as expected in both"
