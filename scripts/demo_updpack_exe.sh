#!/usr/bin/env bash
# The sample files packed by updpack.exe under Wine, as a publisher on
# Windows packs them, and compared with the Linux tool's updater from
# scripts/demo.sh. Skipped when Wine is missing. Its prefix, kept between
# runs and shared with the test of updpack.exe, is build/wine/headless.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build/demo
command -v wine >/dev/null || { echo "== updpack.exe: skipped, Wine is missing (./dev setup installs it)"; exit 0; }
bash "$ROOT/e2e/wine32.sh" --check
export WINEPREFIX=$ROOT/build/wine/headless
. "$ROOT/e2e/wine.sh"
wine_prefix "$ROOT/e2e/headless.reg" || { echo "could not make the Wine prefix; see $WINE_LOG"; exit 1; }
trap wine_stop EXIT

echo "== Packing the sample files with updpack.exe under Wine"
# updpack.exe takes the updater.exe beside it as its stub.
# Output into a file: Wine's processes, which outlive the call, would keep a
# pipe open.
create() {
  rm -f "$OUT/Update-windows.exe"
  (cd "$OUT" && wine_step "updpack.exe create" 600 "$OUT/updpack-exe.log" wine "$ROOT/build/windows/updpack.exe" \
    create -o Update-windows.exe "$(winpath "$ROOT/samples/files")")
}
# Whether it never wrote its file.
unwritten() { [ ! -f "$OUT/Update-windows.exe" ]; }
status=0
wine_tried "updpack.exe create" unwritten "$OUT/updpack-exe.log" create || status=$?
grep -av -e '^wine:' -e '^qemu' -e 'fixme:' "$OUT/updpack-exe.log" || true
[ $status = 0 ] || { echo "updpack.exe create failed: status $status"; exit 1; }
if cmp -s "$OUT/Update.exe" "$OUT/Update-windows.exe"; then
  echo "updpack.exe wrote the same bytes as updpack: $OUT/Update-windows.exe"
else
  echo "updpack.exe and updpack wrote different files"; exit 1
fi
