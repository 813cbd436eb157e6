#!/usr/bin/env bash
# A command line that updpack cannot carry out is one line that starts with
# "updpack:" and says what to do instead (a folder or two to drop, create for
# files, the nearest subcommand to a typo, the option that is unknown), with
# status 2 and nothing written. The help shows the drop forms.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"

cd "$tmp"
mkdir -p rel/data out
printf x >rel/data/a.dat
printf y >rel/game.ini
printf z >file.txt
stub_image stub.bin

# arguments | message pattern after "updpack: "
cases=(
  "file.txt|file.txt: not a folder: drop a folder, or the folders of two releases \(old and new\); to pack files, use updpack create -o OUT FILE\.\.\."
  "file.txt rel|file.txt: not a folder: drop a folder"
  "rel file.txt|file.txt: not a folder: drop a folder"
  "rel rel rel|cannot tell which release is older: neither the names of .*rel and .*rel"
  "rel missing|missing: no such file or folder$"
  "rel -q|-q: options go with a subcommand, as in updpack create -o OUT \[options\] FOLDER"
  "pack rel|pack: not a subcommand, nor a file or folder; did you mean updpack create\?"
  "crate -o out/u.exe rel|crate: not a subcommand, nor a file or folder; did you mean updpack create\?"
  "lsit out/u.exe|lsit: not a subcommand, nor a file or folder; did you mean updpack list\?"
  "verfy out/u.exe|verfy: .*did you mean updpack verify\?"
  "Extract out/u.exe out|Extract: .*did you mean updpack extract\?"
  "zzzz|zzzz: not a subcommand, nor a file or folder \(updpack --help shows every form\)$"
  "create -V|create: -V: not an option of create; see updpack create --help$"
  "create -V -o out/u.exe rel|create: -V: not an option of create; see updpack create --help$"
  "-x rel|-x: not an option of updpack; see updpack --help$"
  "list out/u.exe extra|list: extra: an argument too many; see updpack list --help$"
  "create --stub stub.bin rel|create: no output: give -o OUT, or output in the settings file"
  "create -o|create: --output: .*; see updpack create --help$"
)
for c in "${cases[@]}"; do
  IFS='|' read -r args pattern <<<"$c"
  read -ra argv <<<"$args"
  status=0
  "$updpack" "${argv[@]}" >out.txt 2>err.txt || status=$?
  [ $status = 2 ] || fail "$args: status $status: $(cat err.txt)"
  [ ! -s out.txt ] || fail "$args: printed $(cat out.txt)"
  [ "$(wc -l <err.txt)" = 1 ] || fail "$args: not one line: $(cat err.txt)"
  grep -qE "^updpack: $pattern" err.txt || fail "$args: $(cat err.txt)"
  [ -z "$(ls -A out)" ] && ! ls | grep -q '_update\.exe$' || fail "$args: wrote something"
done

# The help names the drop forms and the settings file.
"$updpack" --help >help.txt
grep -q '^  updpack FOLDER ' help.txt && grep -q '^  updpack OLD NEW ' help.txt || fail "help lacks the drop forms"
grep -q 'updpack.toml' help.txt || fail "help lacks the settings file"
grep -qE '^ +init ' help.txt || fail "help lacks init"

# --exclude without --base is taken: excludes apply in every mode.
"$updpack" create -q --stub stub.bin -o out/rel_update.exe --exclude '*.tmp' rel 2>err.txt ||
  fail "--exclude without --base: $(cat err.txt)"
echo "command lines that cannot be carried out say what to do"
