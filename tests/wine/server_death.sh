#!/usr/bin/env bash
# When Wine's server dies in the middle of a step (under qemu-i386 it now and
# then crashes, and every Wine process of the prefix then waits for ever), the
# step ends within seconds with one line that names the cause, no process of
# the prefix is left, and the step tried again succeeds. Two ways it is seen:
# the server process is gone, or the step printed Wine's "wineserver crashed".
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/headless.sh"
tmp=$(mktemp -d)
trap 'kill $killer 2>/dev/null || true; wine_stop; rm -rf "$tmp"' EXIT
killer=

# The step: a batch file that, until $tmp/ended exists, says it started and
# then runs for ever (printing LINE first, when given); once it exists, it
# writes $tmp/done and ends.
step_file() {
  local line=$1
  {
    printf '@echo off\r\n'
    printf 'if exist "%s" (echo done> "%s" & exit /b 0)\r\n' "$(winpath "$tmp/ended")" "$(winpath "$tmp/done")"
    [ -z "$line" ] || printf 'echo %s\r\n' "$line"
    printf 'echo started> "%s"\r\n:again\r\ngoto again\r\n' "$(winpath "$tmp/started")"
  } >"$tmp/step.bat"
}
# One try of the step; when it ends, the time and what of the prefix is left.
step() {
  local status=0
  wine_step "a batch file that runs until ended" 600 "$tmp/fault.log" wine cmd /c "$(winpath "$tmp/step.bat")" ||
    status=$?
  printf '%s %s %s\n' "$status" "$(date +%s)" "$(wine_processes | wc -l)" >>"$tmp/tries"
  return $status
}
not_done() { [ ! -f "$tmp/done" ]; }

# How the server dies, once the batch file runs:
#   kill  the server is killed
#   line  the batch file prints the line a Wine process prints when it is gone
for how in kill line; do
  rm -f "$tmp/started" "$tmp/ended" "$tmp/done" "$tmp/tries" "$tmp/killed"
  line=
  [ $how = kill ] || line='wine client error:84: wineserver crashed'
  step_file "$line"
  (
    for _ in $(seq 600); do [ -f "$tmp/started" ] && break; sleep 0.5; done
    [ -f "$tmp/started" ] || exit 0
    touch "$tmp/ended"
    date +%s >"$tmp/killed"
    [ $how = line ] || wine_processes | awk '$2 ~ /^wineserver/ { print $1 }' | xargs -r kill -9
  ) &
  killer=$!
  wine_tried "the step ($how)" not_done "$tmp/fault.log" step 2>"$tmp/said" ||
    fail "$how: the step tried again did not succeed: $(cat "$tmp/said" "$tmp/fault.log")"
  wait $killer || true
  [ -f "$tmp/killed" ] || fail "$how: the batch file never started: $(cat "$tmp/said" "$tmp/fault.log")"
  read -r status ended left <"$tmp/tries"
  [ "$status" = 125 ] || fail "$how: the first try ended with $status: $(cat "$tmp/said")"
  [ $((ended - $(cat "$tmp/killed"))) -le 30 ] || fail "$how: the step ended $((ended - $(cat "$tmp/killed"))) s after its server died"
  [ "$left" = 0 ] || fail "$how: $left processes of the prefix were left: $(cat "$tmp/said")"
  case $how in
    kill) cause="Wine's server \(process [0-9]+\) died" ;;
    line) cause="Wine's server crashed \(\"wineserver crashed\" in what the step printed\)" ;;
  esac
  grep -qE "^\[wine\] a batch file that runs until ended: ended after [0-9]+ s: $cause$" "$tmp/said" ||
    fail "$how: no line names the cause: $(cat "$tmp/said")"
  grep -q "^\[wine\] the step ($how): Wine's own failure, not the program's (.*): trying again$" "$tmp/said" ||
    fail "$how: no line says it tries again: $(cat "$tmp/said")"
  [ "$(wc -l <"$tmp/tries")" = 2 ] || fail "$how: tried $(wc -l <"$tmp/tries") times"
  echo "$how: the step ended $((ended - $(cat "$tmp/killed"))) s after its server died, and its second try succeeded"
done
