#!/usr/bin/env bash
# Fixture set-up for the Wine end-to-end scenarios: makes sure 32-bit Wine
# can run, prepares a work folder with copies of the built files, starts a
# virtual X server, makes the 32-bit prefix there (once; it is kept) with a
# persistent wineserver, and checks the harness itself on the stand-in updater.
# e2e/cleanup.sh undoes the running parts. Started as root, it does the
# Wine part as the e2e user (see lib.sh).
set -euo pipefail
. "$(dirname "$0")/lib.sh"

# What needs the one who started the suite (root under CI): 32-bit support,
# and a work folder that the e2e user owns with everything it uses in it.
prepare() {
  for tool in wine wineserver Xvfb timeout setpriv; do
    command -v "$tool" >/dev/null || die "$tool is missing (./dev setup installs it)"
  done
  locale -a 2>/dev/null | grep -qix 'ja_JP\.utf8' || die "the ja_JP.UTF-8 locale is missing (./dev setup generates it)"
  if is_root; then
    id -u "$E2E_USER" >/dev/null 2>&1 || die "there is no user $E2E_USER to run Wine as (./dev setup creates it)"
  fi
  for f in "${BUILT_FILES[@]}"; do
    [ -f "$f" ] || die "missing $f (build the windows and native presets)"
  done

  e2e_check_work_root || die "the work folder cannot be used"
  bash "$SOURCE_DIR/e2e/wine32.sh" --check || die "32-bit Wine does not start"
  log "$(wine --version)"
  log "work folder: $E2E_WORK"

  mkdir -p "$E2E_WORK/home"
  if is_root; then chown -R "$E2E_USER:" "$E2E_WORK"; fi
  stage_sources
  stage "${BUILT_FILES[@]}"
}

E2E_RESULTS=(xvfb.log wine-server.log wine-setup.log harness.log)
if [ "${1:-}" != --wine ]; then
  prepare
  become_e2e_user "$0" --wine
fi
log "Wine runs as $(id -un)"

# A virtual X server on a free display number.
if [ -s "$E2E_WORK/xvfb.pid" ] && kill -0 "$(cat "$E2E_WORK/xvfb.pid")" 2>>"$DISCARD"; then
  log "reusing the X server of an earlier set-up"
else
  rm -f "$(display_file)"
  setsid Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$(display_file)" </dev/null >"$E2E_WORK/xvfb.log" 2>&1 &
  echo $! >"$E2E_WORK/xvfb.pid"
  for _ in $(seq 100); do [ -s "$(display_file)" ] && break; sleep 0.1; done
  [ -s "$(display_file)" ] || die "Xvfb did not start: $(cat "$E2E_WORK/xvfb.log")"
fi
use_display
log "X server on $DISPLAY"

# The suite's prefix, kept between runs (made again when Wine changes), with
# a persistent wineserver for the run.
start=$SECONDS
wine_prefix || die "could not make the prefix; see $WINE_LOG"
log "prefix ready in $((SECONDS - start)) s: $WINEPREFIX"
out=$E2E_WORK/wine-setup.log
: >"$out"

# The harness itself, on the stand-in updater: its confirmation must read
# exactly as written (code page 932 works, the box is found and read), and
# Enter must end it with -3. This also starts the desktop process once.
start=$SECONDS
log_file=$E2E_WORK/harness.log
expected="started
box 1 caption=$CAPTION text=$Q1 buttons=yes,no default=no
answer 1 enter
exit 0xFFFFFFFD"
for attempt in 1 2 3; do
  rm -f "$log_file"
  WINE_FAULT=
  : >"$out"
  wine_watch
  wine_run "the harness on the stand-in updater" 300 "$out" "$DRIVER" --log "$(winpath "$log_file")" --answer enter \
    "$(winpath "$FAKE_UPDATER")" && break
  if grep -qx started "$log_file" 2>>"$DISCARD" && ! wine_own_fault "$out"; then
    die "the driver failed on the stand-in updater: $(cat "$log_file" 2>>"$DISCARD") $(tail -5 "$out")"
  fi
  [ $attempt != 3 ] || die "Wine failed three times on its own: ${WINE_FAULT:-the stand-in never started}"
  log "Wine's own failure (${WINE_FAULT:-the stand-in never started}): trying the harness again"
  wine_stop
  wine_server
done
[ "$(cat "$log_file")" = "$expected" ] || die "the harness reads the stand-in's box wrongly:
$(cat "$log_file")
expected:
$expected"
log "harness checked on the stand-in updater in $((SECONDS - start)) s"
