#!/usr/bin/env bash
# Fixture clean-up: stops the wineserver (and with it every Wine process of
# the prefix) and the virtual X server that e2e/setup.sh started. The prefix
# stays in the work folder for a look after a failure. Started as root, it
# acts as the e2e user, who started them all.
set -uo pipefail
. "$(dirname "$0")/lib.sh"
[ -d "$E2E_SRC" ] || exit 0
become_e2e_user "$0" "$@"
wine_stop
if [ -s "$E2E_WORK/xvfb.pid" ]; then
  kill "$(cat "$E2E_WORK/xvfb.pid")" 2>>"$DISCARD" || true
  rm -f "$E2E_WORK/xvfb.pid" "$(display_file)"
fi
log "wineserver and X server stopped"
