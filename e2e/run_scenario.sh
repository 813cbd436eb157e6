#!/usr/bin/env bash
# Runs one end-to-end scenario (a scenario_NAME function of scenarios.sh)
# against the prefix and X server that e2e/setup.sh prepared.
# Usage: run_scenario.sh NAME
set -euo pipefail
here=$(dirname "$0")
. "$here/lib.sh"
name=${1:?usage: run_scenario.sh NAME}
E2E_RESULTS=("scenarios/$name" wine-server.log)
. "$here/scenarios.sh"
# What a scenario needs of root (a mount) is done here, before the scenario
# runs as the e2e user, and undone when it ends.
if is_root && [ "$(type -t "root_before_$name")" = function ]; then
  trap "root_after_$name" EXIT
  "root_before_$name"
fi
become_e2e_user "$0" "$@"
[ "$(type -t "scenario_$name")" = function ] || die "no scenario named $name"
[ -f "$WINEPREFIX/.recipe" ] || die "no prefix: the e2e.setup fixture has not run"
use_display
# No program of an earlier scenario left (an updater with its box still open
# would hold its mutex against this one).
wine_end_programs
SCENARIO_DIR=$E2E_WORK/scenarios/$name
rm -rf "$SCENARIO_DIR"
mkdir -p "$SCENARIO_DIR"
"scenario_$name"
log "$name: passed"
