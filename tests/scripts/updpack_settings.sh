#!/usr/bin/env bash
# updpack.toml beside the release folders stands in for the options a drop
# cannot give: its excludes, bases and output name apply to drops and to create, an
# option on the command line replaces the file's value, the file used is
# named (unless -q), and a bad file is one line naming the file, the line and
# the key, with nothing written. updpack init writes an example it can read.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"

cd "$tmp"
tool_beside_stub
tool() { bin/updpack "$@"; }
names() { "$updpack" list "$1" | awk '$1 ~ /^[0-9]+$/ { print $2 }' | LC_ALL=C sort | tr '\n' ' '; }

mkdir -p releases/1.00/data
printf 'event 1.00' >releases/1.00/data/event.dat
printf 'old log' >releases/1.00/play.log
cp -a releases/1.00 releases/1.01
printf 'event 1.01' >releases/1.01/data/event.dat
printf 'new log' >releases/1.01/play.log
printf 'notes' >releases/1.01/data/notes.tmp
cat >releases/updpack.toml <<'EOF'
exclude = ["*.log"]
output = "Quenlith_update_{new}.exe"   # beside this file
EOF

# Two folders dropped: the file's excludes and output name, and the file named.
(cd releases && ../bin/updpack 1.00 1.01 >../out.txt 2>../err.txt) || fail "drop: $(cat err.txt)"
grep -qx 'updpack: note: settings from updpack.toml' err.txt || fail "drop named no settings file: $(cat err.txt)"
grep -qx 'the update from 1.00 (the base: older by its name) to 1.01, into Quenlith_update_1.01.exe' out.txt ||
  fail "drop said: $(cat out.txt)"
[ "$(names releases/Quenlith_update_1.01.exe)" = 'data\event.dat data\notes.tmp fwn.hvl ' ] ||
  fail "drop packed: $(names releases/Quenlith_update_1.01.exe)"
"$updpack" create -q --stub bin/updater.exe -o expected_update.exe --base releases/1.00 --exclude '*.log' releases/1.01
cmp expected_update.exe releases/Quenlith_update_1.01.exe || fail "drop gave another file than create with the same options"
rm releases/Quenlith_update_1.01.exe

# create finds the file beside its one INPUT folder, wherever it is run; a
# relative output is taken from the file's folder, not the current one.
tool create --base releases/1.00 releases/1.01 >out.txt 2>err.txt || fail "create: $(cat err.txt)"
grep -qx 'updpack: note: settings from releases/updpack.toml' err.txt || fail "create: $(cat err.txt)"
cmp expected_update.exe releases/Quenlith_update_1.01.exe || fail "create with the settings file gave another file"
rm releases/Quenlith_update_1.01.exe

# What the command line gives replaces the file's value of that key; -q
# leaves the note out.
tool create -q -o mine_update.exe --exclude '*.tmp' --base releases/1.00 releases/1.01 >out.txt 2>err.txt ||
  fail "create with options: $(cat err.txt)"
[ ! -s err.txt ] || fail "-q said: $(cat err.txt)"
[ "$(names mine_update.exe)" = 'data\event.dat fwn.hvl play.log ' ] || fail "options did not replace the file's: $(names mine_update.exe)"
[ ! -e releases/Quenlith_update_1.01.exe ] || fail "-o did not replace the file's output"

# --config names a file anywhere; its output is relative to its own folder.
mkdir conf
printf 'output = "out/{new}-patch.exe"\nexclude = ["data/*"]\n' >conf/other.toml
mkdir conf/out
tool create --config conf/other.toml --base releases/1.00 releases/1.01 >out.txt 2>err.txt ||
  fail "--config: $(cat err.txt)"
grep -qx 'updpack: note: settings from conf/other.toml' err.txt || fail "--config: $(cat err.txt)"
[ "$(names conf/out/1.01-patch.exe)" = 'fwn.hvl play.log ' ] || fail "--config packed: $(names conf/out/1.01-patch.exe)"

rm mine_update.exe expected_update.exe conf/out/1.01-patch.exe

# bases: the earlier releases, relative to the file's folder, for a drop of
# the new folder alone and for create; --base replaces them.
mkdir releases/1.02
cp -a releases/1.01/. releases/1.02/
printf 'event 1.02' >releases/1.02/data/event.dat
printf 'bases = ["1.00", "1.01"]\nexclude = ["*.log"]\noutput = "Quenlith_update_{new}.exe"\n' >releases/updpack.toml
tool releases/1.02 >out.txt 2>err.txt || fail "one folder dropped with bases: $(cat err.txt)"
grep -qx 'the update from releases/1.00, releases/1.01 (the bases releases/updpack.toml names) to releases/1.02, into releases/Quenlith_update_1.02.exe' \
  out.txt || fail "one folder dropped with bases said: $(cat out.txt)"
"$updpack" create -q --stub bin/updater.exe -o expected_update.exe --base releases/1.00 --base releases/1.01 \
  --exclude '*.log' releases/1.02
cmp expected_update.exe releases/Quenlith_update_1.02.exe || fail "the file's bases gave another file than --base"
tool create -q -o mine_update.exe --base releases/1.01 releases/1.02 || fail "create --base over the file's bases"
[ "$(names mine_update.exe)" = 'data\event.dat fwn.hvl ' ] || fail "--base did not replace the file's: $(names mine_update.exe)"
rm -r releases/1.02 releases/Quenlith_update_1.02.exe expected_update.exe mine_update.exe

# Bad files: one line naming the file, the line and the key; status 1; nothing
# written, by a drop or by create.
# label | file content (printf) | message after "updpack: releases/updpack.toml:"
cases=(
  "unknown key|exclude = []\\n\\nexcludes = [\"save\"]\\n|3: excludes: not a setting updpack knows \\(it knows exclude, output, bases, sign, icon, elevate, game, version\\)"
  "an unknown key of a table|[game]\\nname = \"Quenlith\"\\n|2: game.name: not a setting updpack knows \\(it knows game.brand, game.title, game.caption, game.updater_mutex, game.game_mutex\\)"
  "a table that is not one|game = \"Quenlith\"\\n|1: game: must be a table \\(\\[game\\] with brand = \"...\"\\), not a string"
  "exclude not a list|exclude = \"*.log\"\\n|1: exclude: must be a list of globs such as \\[\"save/\", \"\\*.log\"\\], not a string"
  "exclude of numbers|exclude = [\\n  \"*.log\",\\n  7,\\n]\\n|3: exclude: must be a glob \\(a string\\), not an integer"
  "empty glob|exclude = [\"\"]\\n|1: exclude: must be a glob \\(a string\\), not empty"
  "bases not a list|bases = \"1.00\"\n|1: bases: must be a list of release folders such as \\[\"1.00\", \"1.01\"\\], not a string"
  "output a number|\\noutput = 1.5\\n|2: output: must be a file name \\(a string\\), not a number"
  "output empty|output = ''\\n|1: output: must be a file name \\(a string\\), not empty"
  "misspelt placeholder|output = \"U_{New}.exe\"\\n|1: output: \\{New\\} is not known"
  "not TOML|exclude = [\"a\"\\noutput = \"x\"\\n|2: not TOML: "
  "backslash escape|exclude = [\"data\\\\*.tmp\"]\\n|1: not TOML: .*single quotes"
  "a backslash before U|output = \"C:\\\\Users\\\\x.exe\"\\n|1: not TOML: .*single quotes"
  "a raw control byte|output = \"a\\033b.exe\"\\n|1: not TOML: [^;]*prohibited\$"
  "a key twice|output = \"a.exe\"\\noutput = \"b.exe\"\\n|2: not TOML: .*output"
)
# refused FORM...: each case of $cases refused by each FORM of run: a drop,
# create, or create with a stub that holds a game record.
stub_image record.bin --section-end 2048 --size 2048 --record-at 1024
refused() {
  local c label content pattern form status
  for c in "${cases[@]}"; do
    IFS='|' read -r label content pattern <<<"$c"
    printf "$content" >releases/updpack.toml
    for form in "$@"; do
      status=0
      case $form in
        drop) tool releases/1.00 releases/1.01 >out.txt 2>err.txt || status=$? ;;
        create) tool create -o out.exe --base releases/1.00 releases/1.01 >out.txt 2>err.txt || status=$? ;;
        record) tool create -q -o out.exe --stub record.bin --base releases/1.00 releases/1.01 >out.txt 2>err.txt ||
          status=$? ;;
      esac
      [ $status = 1 ] || fail "$label ($form): status $status: $(cat err.txt)"
      [ "$(wc -l <err.txt)" = 1 ] || fail "$label ($form): not one line: $(cat err.txt)"
      grep -qE "^updpack: releases/updpack.toml:$pattern" err.txt || fail "$label ($form): $(cat err.txt)"
      [ -z "$(find . -name '*.exe' ! -path './bin/*')" ] || fail "$label ($form): wrote $(find . -name '*.exe' ! -path './bin/*')"
    done
  done
}
refused drop create
# A NUL, which TOML lets a string or a quoted key hold, is shown escaped; a
# path, a glob or a command holding one is refused, as the system would take
# it only up to the NUL.
cases=(
  "a NUL in a key|\"a\\\\u0000b\" = 1\\n|1: a\\\\x00b: not a setting updpack knows"
  "a NUL in a key of a table|[game]\\n\"a\\\\u0000b\" = 1\\n|2: game.a\\\\x00b: not a setting updpack knows"
  "a NUL in the output|output = \"x\\\\u0000y.exe\"\\n|1: output: \"x\\\\x00y\\.exe\" holds a NUL, which no path or command can hold"
  "a NUL in a glob|exclude = [\"*.log\", \"a\\\\u0000b\"]\\n|1: exclude: \"a\\\\x00b\" holds a NUL"
  "a NUL in a base|bases = [\"1.00\\\\u0000x\"]\\n|1: bases: \"1\\.00\\\\x00x\" holds a NUL"
  "a NUL in the icon|\\nicon = \"a.ico\\\\u0000.png\"\\n|2: icon: \"a\\.ico\\\\x00\\.png\" holds a NUL"
  "a NUL in the signing command|sign = \"true {}\\\\u0000\"\\n|1: sign: \"true \\{\\}\\\\x00\" holds a NUL"
)
refused drop create
# The values written into the stub are checked with the command line's, and
# a bad one is named by file, line and key, its control bytes escaped.
cases=(
  "a NUL in game.brand|[game]\\nbrand = \"A\\\\u0000B\"\\ntitle = \"T\"\\n|2: game.brand \"A\\\\x00B\" holds a control character"
  "ESC in game.caption|\\n[game]\\ncaption = \"c\\\\u001b[2J\"\\n|3: game.caption \"c\\\\x1B\\[2J\" holds a control character"
  "a NUL in version.description|[version]\\nproduct_name = \"P\"\\ndescription = \"a\\\\u0000b\"\\n|3: version.description \"a\\\\x00b\" holds a control character"
  "LF in version.company|[version]\\ncompany = \"a\\\\nb\"\\n|2: version.company \"a\\\\x0Ab\" holds a control character"
  "a NUL in version.file_version|[version]\\nfile_version = \"1.\\\\u0000\"\\n|2: version.file_version \"1\\.\\\\x00\": a version is"
)
refused record
# Named by --config, a file that is not there is refused, not passed over.
status=0; tool create --config nowhere.toml -o out.exe releases/1.01 2>err.txt || status=$?
[ $status = 1 ] && grep -q '^updpack: nowhere.toml: ' err.txt || fail "a missing --config: status $status, $(cat err.txt)"
# {new} names the one release folder; with files there is none.
printf 'output = "{new}_update.exe"\n' >releases/updpack.toml
status=0; tool create --config releases/updpack.toml releases/1.01/play.log 2>err.txt || status=$?
[ $status = 1 ] && grep -q '^updpack: releases/updpack.toml:1: output: {new} stands for the name of the one release folder' err.txt ||
  fail "{new} without a folder: status $status, $(cat err.txt)"
[ -z "$(find . -name '*.exe' ! -path './bin/*')" ] || fail "wrote $(find . -name '*.exe' ! -path './bin/*')"

# init: an example that updpack reads as it is, never written over a file.
rm releases/updpack.toml
(cd releases && ../bin/updpack init >../out.txt) || fail "init: $(cat out.txt)"
grep -q '^exclude = ' releases/updpack.toml && grep -q '^output = .*{new}' releases/updpack.toml ||
  fail "init wrote: $(cat releases/updpack.toml)"
grep -q '^# ' releases/updpack.toml || fail "init wrote no comments"
(cd releases && ../bin/updpack 1.00 1.01 >../out.txt 2>../err.txt) || fail "drop with init's example: $(cat err.txt)"
grep -q 'into Quenlith_update_1.01.exe$' out.txt || fail "init's example was not taken: $(cat out.txt)"
cp releases/updpack.toml before.toml
status=0; tool init releases/updpack.toml >out.txt 2>err.txt || status=$?
[ $status = 1 ] || fail "init over a file: status $status"
grep -qx 'updpack: releases/updpack.toml: already there: init never replaces a file; edit it, or name another' err.txt ||
  fail "init over a file: $(cat err.txt)"
cmp before.toml releases/updpack.toml || fail "init wrote over a file"
tool init conf/new.toml >/dev/null && cmp before.toml conf/new.toml || fail "init FILE wrote another example"
echo "settings files are read, found and written"
