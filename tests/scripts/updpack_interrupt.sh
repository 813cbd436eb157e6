#!/usr/bin/env bash
# An interrupted create leaves nothing behind: SIGINT, SIGTERM and SIGHUP
# remove the temporary file, end the progress line and exit with 130, the
# output untouched. A temporary file left by a killed run (kill -9) is
# removed by the next run that writes that output, but never the one of a
# run still writing it.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
# Job control: without it a background job starts with SIGINT ignored, and
# the tool, like any program, leaves an ignored signal ignored.
set -m
cd "$tmp"
stub_image stub.bin
# Sparse: a few hundred MB to write, none to keep.
truncate -s 400M big.bin
printf small >small.txt
mkdir out
printf 'the previous update' >out/Update.exe

# A temporary file of OUT is updpack-HASH-XXXXXX.tmp beside it, HASH the
# 64-bit FNV-1a of OUT's name in hex.
stem() {
  python3 -c 'import sys
h = 0xcbf29ce484222325
for b in sys.argv[1].encode(): h = (h ^ b) * 0x100000001b3 % 2**64
print("updpack-%016x-" % h)' "$1"
}
mine=$(stem Update.exe)
temporaries() { compgen -G "out/$mine*" || true; }
# Waits until the run writing the output has made its temporary file, and
# written into it; prints the file's name.
wait_for_temporary() {
  local pid=$1 name
  for _ in $(seq 2000); do
    name=$(temporaries)
    if [ -n "$name" ] && [ -s "$name" ]; then echo "$name"; return; fi
    kill -0 "$pid" 2>/dev/null || fail "the run ended before its temporary file was seen"
    sleep 0.01
  done
  fail "no temporary file appeared"
}
start_big() { "$updpack" create -q -o out/Update.exe --stub stub.bin big.bin & }

for signal in INT TERM HUP; do
  start_big
  pid=$!
  wait_for_temporary $pid >/dev/null
  kill -s $signal $pid
  status=0
  wait $pid || status=$?
  [ "$status" -eq 130 ] || fail "SIG$signal: status $status"
  [ -z "$(temporaries)" ] || fail "SIG$signal: left $(temporaries)"
  [ "$(cat out/Update.exe)" = 'the previous update' ] || fail "SIG$signal: the output changed"
done

# The progress line, on a terminal, ends with its line feed.
script -qec "sh -c 'echo \$\$ >pid; exec \"$updpack\" create -o out/Update.exe --stub stub.bin big.bin'" /dev/null \
  </dev/null >terminal.txt 2>&1 &
session=$!
for _ in $(seq 2000); do grep -q '%' terminal.txt 2>/dev/null && break; sleep 0.01; done
grep -q '%' terminal.txt || fail "no progress line shown"
kill -s INT "$(cat pid)"
wait $session || true
[ -z "$(temporaries)" ] || fail "interrupted on a terminal: left $(temporaries)"
# The terminal turns the line feed into CR LF.
[ "$(tail -c 2 terminal.txt | od -An -c | tr -d ' ')" = '\r\n' ] ||
  fail "the progress line was not ended: $(tail -c 40 terminal.txt | od -An -c)"

# kill -9 leaves the temporary file; the next run writing the output removes
# it, and leaves alone what only looks like one and a link named like one.
start_big
pid=$!
left=$(wait_for_temporary $pid)
kill -s KILL $pid
{ wait $pid; } 2>/dev/null || true
[ -f "$left" ] || fail "kill -9 left no temporary file to test with"
printf precious >precious.txt
others=("out/${mine}notours.tmp" "out/${mine}abcdef.tmpx" "out/$(stem Other.exe)abcdef.tmp")
ln -s ../precious.txt "out/${mine}LINKED.tmp"
for other in "${others[@]}"; do printf mine >"$other"; done
"$updpack" create -q -o out/Update.exe --stub stub.bin small.txt
[ ! -e "$left" ] || fail "the killed run's $left was not removed"
[ -L "out/${mine}LINKED.tmp" ] && [ "$(cat precious.txt)" = precious ] || fail "a link named like a temporary file was followed"
for other in "${others[@]}"; do [ -f "$other" ] || fail "another file was removed: $other"; done
rm "out/${mine}LINKED.tmp" "${others[@]}"

# A run still writing the output keeps its temporary file while another run
# writes the same output.
start_big
pid=$!
writing=$(wait_for_temporary $pid)
"$updpack" create -q -o out/Update.exe --stub stub.bin small.txt
[ -f "$writing" ] || fail "the temporary file of a run still writing was removed"
kill -s TERM $pid
wait $pid || true
[ -z "$(temporaries)" ] || fail "left $(temporaries)"

# An output name as long as the file system takes (255 bytes) is written:
# the temporary name is short whatever the output's.
long=$(printf 'L%.0s' $(seq 244))_update.exe
"$updpack" create -q -o "out/$long" --stub stub.bin small.txt 2>err.txt || fail "a 255-byte output name: $(cat err.txt)"
[ -f "out/$long" ] || fail "a 255-byte output name was not written"
echo ok
