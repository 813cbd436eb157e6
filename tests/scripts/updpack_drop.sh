#!/usr/bin/env bash
# Folders given to updpack with no subcommand, as Explorer passes folders
# dropped onto it: one is packed beside itself as create packs it; of two,
# the one with the older files is the base; a refusal is one line and status
# 1, with nothing written.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"

cd "$tmp"
# The tool beside its default stub, as in the Windows ZIP.
mkdir bin
cp "$updpack" bin/
stub_image bin/updater.exe
drop() { bin/updpack "$@"; }

mkdir -p 'rel 1.00/data' long
printf 'event 1.00' >'rel 1.00/data/event.dat'
printf 'readme' >'rel 1.00/readme.txt'
cp -a 'rel 1.00' 'rel 1.01'
printf 'event 1.01' >'rel 1.01/data/event.dat'
touch -d '2020-01-01' 'rel 1.00/data/event.dat' 'rel 1.00/readme.txt'
touch -d '2021-01-01' 'rel 1.01/readme.txt'
touch -d '2021-02-01' 'rel 1.01/data/event.dat'

# One folder, with or without a trailing separator.
"$updpack" create -q --stub bin/updater.exe -o expected.exe 'rel 1.00'
for folder in 'rel 1.00' 'rel 1.00/'; do
  drop "$folder" >out.txt || fail "$folder dropped: $(cat out.txt)"
  cmp expected.exe 'rel 1.00_update.exe' || fail "$folder dropped gave another file than create"
  grep -qx 'packing the folder rel 1.00 into rel 1.00_update.exe' out.txt || fail "said: $(cat out.txt)"
  rm 'rel 1.00_update.exe'
done

# The folder given as ".": packed beside itself under its own name, not into
# "._update.exe" inside it.
(cd 'rel 1.00' && ../bin/updpack . >../out.txt) || fail ". dropped: $(cat out.txt)"
cmp expected.exe 'rel 1.00_update.exe' || fail ". gave another file than create"
[ -z "$(ls -A 'rel 1.00' | grep -v '^data$\|^readme.txt$')" ] || fail "written inside the folder: $(ls -A 'rel 1.00')"
rm 'rel 1.00_update.exe'

# Two folders, in either order: the update from the older release.
"$updpack" create -q --stub bin/updater.exe --base 'rel 1.00' -o expected.exe 'rel 1.01'
for order in forward backward; do
  if [ $order = forward ]; then drop 'rel 1.00' 'rel 1.01' >out.txt; else drop 'rel 1.01' 'rel 1.00' >out.txt; fi ||
    fail "two folders dropped ($order): $(cat out.txt)"
  cmp expected.exe 'rel 1.01_update.exe' || fail "two folders dropped ($order) gave another file than create --base"
  grep -q '^the update from rel 1.00 (older files: the base) to rel 1.01, into rel 1.01_update.exe$' out.txt ||
    fail "said ($order): $(cat out.txt)"
  rm 'rel 1.01_update.exe'
done

# Refusals: status and one line, nothing written.
printf x >'long/日本語のながいなまえ.txt'
status=0; drop long >out.txt 2>err.txt || status=$?
[ $status = 1 ] || fail "a name too long: status $status, $(cat err.txt)"
grep -qx 'updpack: entry name "日本語のながいなまえ.txt" is 24 bytes long, at most 15 fit' err.txt ||
  fail "a name too long: $(cat err.txt)"
[ ! -e long_update.exe ] || fail "a refused drop wrote its output"

touch -d '2021-02-01' 'rel 1.00/data/event.dat'
status=0; drop 'rel 1.00' 'rel 1.01' >out.txt 2>err.txt || status=$?
[ $status = 2 ] || fail "equal times: status $status"
grep -q 'cannot tell which release is older' err.txt || fail "equal times: $(cat err.txt)"
ls | grep -q '_update\.exe$' && fail "a refused drop wrote an output"

# A root has no name to name the output after.
status=0; drop / >out.txt 2>err.txt || status=$?
[ $status = 1 ] || fail "/ dropped: status $status, $(cat err.txt)"
grep -qx 'updpack: /: a root folder has no name to name the update after; use create -o OUT /' err.txt ||
  fail "/ dropped: $(cat err.txt)"
[ ! -e /_update.exe ] || fail "/_update.exe was written"

# Anything else than folders is the command line it always was.
status=0; drop 'rel 1.00/readme.txt' >out.txt 2>&1 || status=$?
[ $status = 2 ] || fail "a file given alone: status $status"
# Run bare, as a double click runs it: the help, and status 2 as nothing was done.
status=0; drop >out.txt 2>&1 || status=$?
[ $status = 2 ] || fail "run bare: status $status"
"$updpack" --help | cmp - out.txt || fail "run bare, it said: $(cat out.txt)"
echo "dropped folders are packed"
