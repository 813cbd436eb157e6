#!/usr/bin/env bash
# The demo updater (build/demo/Update.exe, made by scripts/demo.sh) under
# Wine on a virtual screen: answers Yes to the confirmation and OK to the
# completion, and saves a screenshot of each box:
#   build/demo/wine-confirm.png, build/demo/wine-complete.png
# Uses its own prefix in the demo's part of the work folder
# (e2e/work_folder.sh), kept between runs; Wine's logs are copied into
# build/demo/wine. Started as root, it runs Wine as the e2e user, as the
# end-to-end suite does.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export SOURCE_DIR=${SOURCE_DIR:-$ROOT} BUILD_DIR=${BUILD_DIR:-$ROOT/build/native}
. "$SOURCE_DIR/e2e/work_folder.sh"
export E2E_WORK=${E2E_WORK:-$(e2e_work_root)/demo} E2E_KEEP=${E2E_KEEP-$ROOT/build/demo/wine}
OUT=$ROOT/build/demo
. "$SOURCE_DIR/e2e/lib.sh"

if [ "${1:-}" != --wine ]; then
  [ -f "$OUT/Update.exe" ] || "$ROOT/scripts/demo.sh"
  command -v import >/dev/null || die "ImageMagick's import is missing (./dev setup installs it)"
  bash "$ROOT/e2e/setup.sh"
  trap 'bash "$ROOT/e2e/cleanup.sh"' EXIT
  stage "$OUT/Update.exe"
  E2E_RESULTS=(shots demo-wine.log wine-server.log)
  status=0
  if is_root; then as_e2e_user bash "$(staged "$0")" --wine || status=$?; else bash "$0" --wine || status=$?; fi
  keep_results
  [ $status = 0 ] || exit $status
  cp "$E2E_WORK/shots/confirm.png" "$OUT/wine-confirm.png"
  cp "$E2E_WORK/shots/complete.png" "$OUT/wine-complete.png"
  echo "saved $OUT/wine-confirm.png and $OUT/wine-complete.png"
  exit
fi

# From here on as the one who runs Wine.
use_display

# Without a window manager Wine draws the title bars itself only when told to.
wine_run "title bars drawn by Wine" 120 "$E2E_WORK/demo-wine.log" reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f

echo "== A sample install in the prefix: $INSTALL_WIN"
rm -rf "$INSTALL_DIR"
mkdir -p "$INSTALL_DIR"
printf 'old data\n' >"$INSTALL_DIR/data01.pak"
printf 'game.exe\nconfig.ini\ndata01.pak\n\0' >"$INSTALL_DIR/uninst.lst"

shots=$E2E_WORK/shots
rm -rf "$shots"
mkdir -p "$shots"
echo "== Running Update.exe under Wine on $DISPLAY"
wine_run "the driver around Update.exe" 300 "$E2E_WORK/demo-wine.log" "$DRIVER" --log "$(winpath "$shots/driver.log")" --reg-sz "$INSTALL_WIN" \
  --answer yes --answer ok --pause-dir "$(winpath "$shots")" "$(winpath "$BIN/Update.exe")" &
driver=$!

take() {
  local n=$1 png=$2 left top width height margin=12
  for _ in $(seq 1200); do [ -f "$shots/box-$n.rect" ] && break; kill -0 $driver 2>>"$DISCARD" || break; sleep 0.1; done
  [ -f "$shots/box-$n.rect" ] || die "box $n never showed: $(cat "$shots/driver.log" 2>>"$DISCARD")"
  read -r left top width height <"$shots/box-$n.rect"
  sleep 0.5
  import -window root -crop "$((width + 2 * margin))x$((height + 2 * margin))+$((left - margin))+$((top - margin))" +repage "$png"
  touch "$shots/box-$n.go"
  echo "saved $png (${width}x${height} box)"
}
take 1 "$shots/confirm.png"
take 2 "$shots/complete.png"
wait $driver || die "the driver failed: $(cat "$shots/driver.log")"

echo "== What the driver saw"
cat "$shots/driver.log"
echo "== The install folder afterwards"
ls -l "$INSTALL_DIR"
echo "== uninst.lst afterwards"
tr '\0' '@' <"$INSTALL_DIR/uninst.lst" | sed 's/@$/  <- closing NUL/'
grep -q '^exit 0x00000000$' "$shots/driver.log"
