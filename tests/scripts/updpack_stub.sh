#!/usr/bin/env bash
# The stub must be a 32-bit x86 Windows GUI image that ends before the
# package: anything else is refused with one line, status 1 and nothing
# written, by a dry run as by a real one. A stub without the updater's
# mutex name is packed with a warning; the real updater.exe without one.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cd "$tmp"
printf x >ok.txt
mkdir out

head -c 1000 /dev/urandom >random.bin
printf 'MZ' >mz.bin
# A PE header offset past the end; "PE\0\0" missing where it points.
{ printf 'MZ'; head -c 58 /dev/zero; printf '\x00\x10\x00\x00'; } >far.bin
{ printf 'MZ'; head -c 58 /dev/zero; printf '\x40\x00\x00\x00'; head -c 64 /dev/zero; } >nope.bin
stub_image pe64.bin --machine 0x8664 --magic 0x20b
stub_image pe32plus.bin --magic 0x20b
stub_image console.bin --subsystem 3
stub_image native.bin --subsystem 1
stub_image arm.bin --machine 0x1c4
stub_image big.bin --size 65537
stub_image past.bin --section-end 65537
stub_image short.bin --section-end 4096

# label | stub | message after "updpack: STUB: the stub "
cases=(
  "1000 random bytes|random.bin|is not a Windows program: it does not start with \"MZ\""
  "MZ only|mz.bin|is not a Windows program: it ends within its MZ header"
  "PE header offset past the end|far.bin|is not a Windows program: its PE header offset 4096 lies past its 64 bytes"
  "no PE signature|nope.bin|is not a Windows program: no \"PE\\\\0\\\\0\" signature at its PE header offset 64"
  "x86-64 image|pe64.bin|is built for machine 0x8664 \(x86-64\), not 32-bit x86 \(0x14c\)"
  "PE32+ optional header|pe32plus.bin|is a 64-bit image \(PE32\+\), not a 32-bit one \(PE32\)"
  "console program|console.bin|is a console program \(subsystem 3\), not a Windows GUI program \(subsystem 2\)"
  "native subsystem|native.bin|is for subsystem 1, not a Windows GUI program \(subsystem 2\)"
  "ARM machine|arm.bin|is built for machine 0x1c4 \(ARM Thumb-2\), not 32-bit x86 \(0x14c\)"
  "65537 bytes|big.bin|is 65537 bytes, more than the 65536 that fit before the package"
  "section data past 65536|past.bin|reaches into the package: the end of its section \".data\" at byte 65537 lies past byte 65536, where the package begins"
  "section data past its end|short.bin|is cut short: the end of its section \".data\" at byte 4096 lies past its 1024 bytes"
)
for c in "${cases[@]}"; do
  IFS='|' read -r label stub message <<<"$c"
  for mode in "" --dry-run; do
    status=0
    err=$("$updpack" create $mode -o out/Update.exe --stub "$stub" ok.txt 2>&1 >/dev/null) || status=$?
    [ "$status" -eq 1 ] || fail "$label $mode: status $status: $err"
    [ "$(wc -l <<<"$err")" -eq 1 ] || fail "$label $mode: not one line: $err"
    grep -qE "^updpack: $stub: the stub $message$" <<<"$err" || fail "$label $mode: unexpected message: $err"
    [ -z "$(ls -A out)" ] || fail "$label $mode: wrote $(ls -A out)"
  done
done

# No stub to be found: the dry run says so as the real run does.
err=$("$updpack" create --dry-run -o out/Update.exe --stub missing.bin ok.txt 2>&1) &&
  fail "dry run with a missing stub accepted"
grep -q "^updpack: missing.bin: the stub: cannot be opened" <<<"$err" || fail "missing stub: $err"

# Accepted: a stand-in with the mutex name quietly, one without it with a warning.
stub_image good.bin
err=$("$updpack" create -q -o out/Update.exe --stub good.bin ok.txt 2>&1) || fail "good stub refused: $err"
[ -z "$err" ] || fail "good stub: $err"
cmp -n 1024 good.bin out/Update.exe || fail "good stub not written"
stub_image nomutex.bin --no-mutex
err=$("$updpack" create -q -o out/Update2.exe --stub nomutex.bin ok.txt 2>&1) || fail "stub without the mutex name refused: $err"
[ "$err" = "updpack: warning: nomutex.bin: the stub does not hold the updater's mutex name \"Updater for QUENLITH is executing.\": it may not be the updater" ] ||
  fail "stub without the mutex name: $err"
[ -f out/Update2.exe ] || fail "stub without the mutex name: nothing written"

updater=${WINDOWS_BUILD_DIR:-}/updater.exe
if [ -f "$updater" ]; then
  err=$("$updpack" create -q -o out/Update3.exe --stub "$updater" ok.txt 2>&1) || fail "updater.exe refused: $err"
  [ -z "$err" ] || fail "updater.exe: $err"
else
  echo "note: no $updater (the windows preset builds it): the real stub not tried"
fi
echo ok
