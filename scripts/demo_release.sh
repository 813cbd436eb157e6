#!/usr/bin/env bash
# The publisher's job on the sample releases: the game installed at 1.00, the
# update from 1.00 to 1.01 built by updpack create --base, the native updater
# run on it, and the folder afterwards.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build/demo/release
OLD=$ROOT/samples/releases/1.00
NEW=$ROOT/samples/releases/1.01
updpack=$ROOT/build/native/updpack
rm -rf "$OUT"
mkdir -p "$OUT"

# show FOLDER: every file with its first line, uninst.lst with its lines.
show() {
  (cd "$1" && find . -type f ! -name uninst.lst | sort | while read -r file; do
    if grep -Iq . "$file"; then
      printf '  %-22s %s\n' "${file#./}" "$(head -n 1 "$file")"
    else
      printf '  %-22s (%s bytes, binary)\n' "${file#./}" "$(stat -c %s "$file")"
    fi
  done)
  printf '  uninst.lst: %s\n' "$(tr '\0\n' ' ,' <"$1/uninst.lst")"
}

echo "== The sample game at 1.00 (a copy of $OLD): $OUT/game"
cp -a "$OLD" "$OUT/game"
export QUENLITH_POSIX_REGISTRY=$OUT/registry
export QUENLITH_POSIX_MUTEX_DIR=$OUT
"$ROOT/scripts/posix_registry.sh" set 'HKLM\Software\WOW6432Node\Ormica\Quenlith' InstalledFolder REG_SZ "$OUT/game"
show "$OUT/game"

echo "== The update from 1.00 to 1.01, leaving out the tester's saves"
echo "\$ updpack create -o Update-1.01.exe --base samples/releases/1.00 --exclude save samples/releases/1.01"
(cd "$ROOT" && "$updpack" create -o "$OUT/Update-1.01.exe" --stub "$ROOT/build/windows/updater.exe" \
  --base samples/releases/1.00 --exclude save samples/releases/1.01 2>&1)
"$updpack" list "$OUT/Update-1.01.exe"

echo "== Running the native updater on it, answering Yes"
status=0
echo y | QUENLITH_POSIX_MODULE_PATH=$OUT/Update-1.01.exe "$ROOT/build/native/updater" 2>&1 || status=$?
echo "exit status: $status"

echo "== The folder afterwards"
show "$OUT/game"
echo "== What still differs from 1.01: the saves were left out, intro.dat cannot be deleted, fwn.hvl"
echo "   was added, and uninst.lst is the player's own"
diff -rq "$NEW" "$OUT/game" | sed "s|$OUT/||g; s|$ROOT/||g" || true
[ "$status" -eq 0 ]
