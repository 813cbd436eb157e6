#!/usr/bin/env bash
# A name at fault reads the same in every command: create refuses the file,
# and list, verify, extract and preview refuse a package that stores it, each
# with the same words after the subject.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cd "$tmp"
stub_image stub.bin
mkdir game

# label | name (printf form) | the words every command ends its line with
cases=(
  "device|con.txt|the name is one the updater refuses: it names a device such as CON, where nothing would be stored"
  "reserved character|a?b|the name is one the updater refuses: it holds '?', which Windows does not allow in file names"
  "trailing dot|x.|the name is one the updater refuses: a part of it ends in a dot or a space, which Windows drops: another file would be written (\"..\" reaches the folder above)"
  "control byte|a\\001b|the name is one the updater refuses: it holds a control character"
)
for c in "${cases[@]}"; do
  IFS='|' read -r label name words <<<"$c"
  # shellcheck disable=SC2059
  name=$(printf "$name")
  rm -rf in && mkdir in && printf x >"in/$name"
  status=0
  (cd in && "$updpack" create -q -o ../Out.exe --stub ../stub.bin "$name") 2>err.txt || status=$?
  [ $status = 1 ] || fail "$label: create: status $status: $(cat err.txt)"
  [ "$(tail -c $((${#words} + 3)) err.txt)" = ": $words" ] || fail "$label: create: $(cat err.txt)"

  python3 - "$name" <<'PY'
import sys
from updater_package import package, updater_file
name = sys.argv[1].encode("utf-8", "surrogateescape")
open("bad.exe", "wb").write(updater_file(package([(b"ok.txt", b"1"), (name, b"2")])))
PY
  for command in list verify "extract bad.exe out" "preview bad.exe game"; do
    read -ra argv <<<"$command"
    [ ${#argv[@]} -gt 1 ] || argv+=(bad.exe)
    status=0
    "$updpack" "${argv[@]}" >/dev/null 2>err.txt || status=$?
    [ $status = 1 ] || fail "$label: ${argv[0]}: status $status: $(cat err.txt)"
    [ "$(wc -l <err.txt)" = 1 ] && grep -qF "bad.exe: entry 1 " err.txt &&
      [ "$(tail -c $((${#words} + 3)) err.txt)" = ": $words" ] || fail "$label: ${argv[0]}: $(cat err.txt)"
  done
  [ ! -e out ] || fail "$label: extract wrote $(find out)"
done
