#!/usr/bin/env bash
# The signing command cannot be turned against the publisher: the file's
# path reaches it as one argument whatever the folder's name holds and
# whichever quotes the command puts around {}; a certificate table that
# does not cover the file to its end is refused; and an interrupt while it
# signs ends the command and all it started, leaving nothing behind.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
# Job control: without it a background job starts with SIGINT ignored.
set -m
cd "$tmp"
stub_image stub.bin
mkdir rel
printf 'data' >rel/a.txt
# A stand-in for a signing tool: records its arguments, NUL-separated, in
# $tmp/args, and names a certificate table in the image's data directory 4:
# "sign" appends one and covers the file to its end, "past" names one 4 KiB
# past the end, "short" leaves 8 bytes after it.
cat >fakesign.py <<'EOF'
import os, struct, sys
mode, path = sys.argv[1], sys.argv[2]
with open(os.environ["ARGS_FILE"], "wb") as f:
    f.write(b"".join(os.fsencode(a) + b"\0" for a in sys.argv[2:]))
data = bytearray(open(path, "rb").read())
pe = struct.unpack_from("<I", data, 0x3C)[0]
table = {"sign": (len(data), 16), "past": (len(data), 4096), "short": (len(data), 8)}[mode]
struct.pack_into("<II", data, pe + 24 + 128, *table)
open(path, "wb").write(data + (b"" if mode == "past" else b"\0" * 16))
EOF
export ARGS_FILE=$tmp/args
no_pwned() { [ -z "$(find "$tmp" -name pwned)" ] || fail "$1: a command in the folder's name ran"; }

# Each folder name with each quoting of {}: one argument, the file in that
# folder, and the signed file verifies.
folders=('`touch pwned`' '$(touch pwned)' 'a&echo pwned&b' 'a;touch pwned' "it's \"x\"" 'a b {}')
quotings=('{}' '"{}"' "'{}'")
for folder in "${folders[@]}"; do
  mkdir -p "$tmp/$folder"
  for quoting in "${quotings[@]}"; do
    label="$folder with $quoting"
    rm -f "$ARGS_FILE" "$tmp/$folder/Update.exe"
    status=0
    "$updpack" create -q -o "$tmp/$folder/Update.exe" --stub stub.bin --sign "python3 fakesign.py sign $quoting" rel ||
      status=$?
    no_pwned "$label"
    [ $status = 0 ] || fail "$label: status $status"
    python3 - "$ARGS_FILE" "$tmp/$folder" "$label" <<'EOF' || exit 1
import os, sys
args = open(sys.argv[1], "rb").read().split(b"\0")[:-1]
folder = os.fsencode(sys.argv[2])
if len(args) != 1 or os.path.dirname(args[0]) != folder:
    sys.exit("FAIL: %s: the command was given %r" % (sys.argv[3], args))
EOF
    "$updpack" verify "$tmp/$folder/Update.exe" | grep -q '^signature: .*covers the whole file' ||
      fail "$label: the file is not signed"
  done
done

# A table that does not cover the file to its end: refused, nothing under
# the final name, no temporary file.
mkdir out
cases=(
  "past the end|past|it is cut short: it reaches 4096 bytes past the end of the file"
  "bytes after it|short|8 bytes after it are not covered"
)
for c in "${cases[@]}"; do
  IFS='|' read -r label mode message <<<"$c"
  status=0
  "$updpack" create -q -o out/Update.exe --stub stub.bin --sign "python3 fakesign.py $mode {}" rel 2>err.txt || status=$?
  [ $status = 1 ] || fail "$label: status $status"
  grep -qF "out/Update.exe: the signature" err.txt && grep -qF "$message: nothing written" err.txt ||
    fail "$label: $(cat err.txt)"
  [ -z "$(ls out)" ] || fail "$label: left $(ls out)"
done

# Interrupted while signing, by a command that signs into {}.signed and
# moves it over {} later: the command's process group is gone, nothing it
# made stays, the earlier output is untouched, status 130.
printf 'the previous update' >out/Update.exe
slow='echo $$ >"$SIGN_PID" && cp {} {}.signed && sleep 30 && mv {}.signed {}'
export SIGN_PID=$tmp/pid
for signal in INT TERM HUP; do
  rm -f "$SIGN_PID"
  "$updpack" create -q -o out/Update.exe --stub stub.bin --sign "$slow" rel &
  pid=$!
  for _ in $(seq 1000); do [ -s "$SIGN_PID" ] && compgen -G 'out/*.signed' >/dev/null && break; sleep 0.01; done
  [ -s "$SIGN_PID" ] || fail "SIG$signal: the signing command did not start"
  kill -s $signal $pid
  status=0
  wait $pid || status=$?
  # The shell that runs the command, and the group it leads.
  shell=$(cat "$SIGN_PID")
  if kill -0 "$shell" 2>/dev/null || kill -0 -- "-$shell" 2>/dev/null; then
    kill -s KILL "$shell" 2>/dev/null || true
    fail "SIG$signal: the signing command still runs"
  fi
  [ "$status" = 130 ] || fail "SIG$signal: status $status"
  [ "$(ls out)" = Update.exe ] || fail "SIG$signal: left $(ls out | grep -vx Update.exe)"
  [ "$(cat out/Update.exe)" = 'the previous update' ] || fail "SIG$signal: the output changed"
done

# Run from a terminal: a signing tool that asks there for its password gets
# the answer (it is not stopped for reading from a background group), and
# Ctrl-C typed there ends the command and the run with status 130.
cat >terminal.py <<'EOF'
import os, pty, select, sys, time
updpack, answer = sys.argv[1], sys.argv[2].encode()
sign = 'read -r pin && [ "$pin" = 1234 ] && python3 fakesign.py sign {}'
if answer == b"ctrl-c":
    sign = 'touch {}.signed && sleep 30'
pid, fd = pty.fork()
if pid == 0:
    os.execv(updpack, [updpack, "create", "-q", "-o", "out/Update.exe", "--stub", "stub.bin", "--sign", sign, "rel"])
time.sleep(1.0)
os.write(fd, b"\x03" if answer == b"ctrl-c" else answer + b"\n")
deadline = time.monotonic() + 20
while time.monotonic() < deadline:
    if select.select([fd], [], [], 0.2)[0]:
        try:
            os.read(fd, 4096)
        except OSError:
            pass
    done, status = os.waitpid(pid, os.WNOHANG)
    if done:
        sys.exit(os.waitstatus_to_exitcode(status))
os.kill(pid, 9)
sys.exit("the run did not end: the signing command waits, stopped")
EOF
rm -f out/*
status=0
python3 terminal.py "$updpack" 1234 || status=$?
[ $status = 0 ] || fail "a password asked at the terminal: status $status"
"$updpack" verify out/Update.exe | grep -q '^signature: .*covers the whole file' || fail "a password asked: not signed"
rm -f out/*
status=0
python3 terminal.py "$updpack" ctrl-c || status=$?
[ $status = 130 ] || fail "Ctrl-C at the terminal: status $status"
[ -z "$(ls out)" ] || fail "Ctrl-C at the terminal: left $(ls out)"
echo ok
