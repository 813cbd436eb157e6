#!/usr/bin/env bash
# The publisher's job on the sample releases: the game installed at 1.00, the
# update from 1.00 to 1.01 built by updpack create --base, the native updater
# run on it, and the folder afterwards; then one update to 1.02 for players
# on 1.00 or 1.01, previewed and installed on a copy of each.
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

# One update for players on either earlier release: from 1.00 and from 1.01
# to 1.02, previewed on a copy of each player's folder, then installed there.
NEWEST=$ROOT/samples/releases/1.02
echo
echo "== One update to 1.02 for players on 1.00 or 1.01"
echo "\$ updpack create -o Update-1.02.exe --base samples/releases/1.00 --base samples/releases/1.01 --exclude save/ samples/releases/1.02"
(cd "$ROOT" && "$updpack" create -o "$OUT/Update-1.02.exe" --stub "$ROOT/build/windows/updater.exe" \
  --base samples/releases/1.00 --base samples/releases/1.01 --exclude save/ samples/releases/1.02 2>&1)
for base in 1.00 1.01; do
  folder=$OUT/player-$base
  rm -rf "$folder"
  cp -a "$ROOT/samples/releases/$base" "$folder"
  echo "== A player on $base ($folder): first the preview, which writes nothing"
  "$updpack" preview "$OUT/Update-1.02.exe" "$folder"
  echo "== Then the native updater on the same folder, answering Yes"
  "$ROOT/scripts/posix_registry.sh" set 'HKLM\Software\WOW6432Node\Ormica\Quenlith' InstalledFolder REG_SZ "$folder"
  status=0
  echo y | QUENLITH_POSIX_MODULE_PATH=$OUT/Update-1.02.exe "$ROOT/build/native/updater" 2>&1 || status=$?
  echo "exit status: $status"
  [ "$status" -eq 0 ]
  echo "== What still differs from 1.02: the saves, files the update cannot delete, fwn.hvl, uninst.lst"
  diff -rq "$NEWEST" "$folder" | sed "s|$OUT/||g; s|$ROOT/||g" || true
done
