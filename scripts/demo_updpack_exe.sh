#!/usr/bin/env bash
# The sample files packed by updpack.exe under Wine, as a publisher on
# Windows packs them, and compared with the Linux tool's updater from
# scripts/demo.sh. Skipped when Wine is missing. Its own prefix, kept between
# runs, is build/demo/updpack-exe-wine.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
OUT=$ROOT/build/demo
command -v wine >/dev/null || { echo "== updpack.exe: skipped, Wine is missing (./dev setup installs it)"; exit 0; }
export WINEPREFIX=$OUT/updpack-exe-wine WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"
export LANG=ja_JP.UTF-8 QEMU_RESERVED_VA=0x81000000
unset LC_ALL LC_CTYPE LC_MESSAGES
[ -f "$WINEPREFIX/system.reg" ] || { echo "== Creating a Wine prefix (minutes under qemu)"; wineboot -i >/dev/null 2>&1 || true; }

echo "== Packing the sample files with updpack.exe under Wine"
# updpack.exe takes the updater.exe beside it as its stub.
# Wine maps Z: to /.
samples=$ROOT/samples/files
(cd "$OUT" && wine "$ROOT/build/windows/updpack.exe" create -o Update-windows.exe "Z:${samples//\//\\}" \
  </dev/null 2>&1 | grep -av -e '^wine' -e '^qemu' -e 'fixme:')
wineserver -k >/dev/null 2>&1 || true
if cmp -s "$OUT/Update.exe" "$OUT/Update-windows.exe"; then
  echo "updpack.exe wrote the same bytes as updpack: $OUT/Update-windows.exe"
else
  echo "updpack.exe and updpack wrote different files"; exit 1
fi
