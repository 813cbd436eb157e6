#!/usr/bin/env bash
# No subcommand waits on a FIFO or reads a device given as a file: each is
# refused at once with one line, status 1 and nothing written.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cd "$tmp"
mkfifo pipe
printf x >ok.txt
stub_image stub.bin
mkdir out

# label | arguments | message pattern
cases=(
  "list, a FIFO|list pipe|pipe: not a regular file \(a FIFO\)"
  "list, a device|list /dev/zero|/dev/zero: not a regular file \(a device\)"
  "verify, a FIFO|verify pipe|pipe: not a regular file \(a FIFO\)"
  "extract, a FIFO|extract pipe out/x|pipe: not a regular file \(a FIFO\)"
  "checksum, a FIFO|checksum pipe|pipe: not a regular file \(a FIFO\)"
  "checksum, a device|checksum /dev/zero|/dev/zero: not a regular file \(a device\)"
  "create, a FIFO as the stub|create -q -o out/Update.exe --stub pipe ok.txt|pipe: the stub: not a regular file \(a FIFO\)"
  "create, a device as the stub|create -q -o out/Update.exe --stub /dev/zero ok.txt|/dev/zero: the stub: not a regular file \(a device\)"
  "create, a FIFO as an input|create -q -o out/Update.exe --stub stub.bin pipe|pipe: not a regular file or a folder"
)
for c in "${cases[@]}"; do
  IFS='|' read -r label args pattern <<<"$c"
  read -ra argv <<<"$args"
  status=0
  err=$(timeout 20 "$updpack" "${argv[@]}" 2>&1 >/dev/null) || status=$?
  [ "$status" -eq 1 ] || fail "$label: status $status: $err"
  [ "$(wc -l <<<"$err")" -eq 1 ] || fail "$label: not one line: $err"
  grep -qE "^updpack: $pattern$" <<<"$err" || fail "$label: unexpected message: $err"
  [ -z "$(ls -A out)" ] || fail "$label: wrote $(ls -A out)"
done
echo ok
