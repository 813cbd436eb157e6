#!/usr/bin/env bash
# Ends the wineserver of $WINEPREFIX and every Wine process of it. Under qemu
# a Wine process can miss its server going away and hang on (and a new run
# in the prefix then hangs too), so the stragglers, Wine or qemu programs
# started for this prefix, are killed. Output goes to $DISCARD when set.
: "${WINEPREFIX:?}"
exec >>"${DISCARD:-/dev/null}" 2>&1
wineserver -k || true
sleep 1
for environ in /proc/[0-9]*/environ; do
  pid=${environ#/proc/}
  pid=${pid%/environ}
  exe=$(readlink "/proc/$pid/exe") || continue
  case $exe in */wine*|*/qemu-i386*) ;; *) continue ;; esac
  grep -qzx "WINEPREFIX=$WINEPREFIX" "$environ" && kill -9 "$pid"
done
exit 0
