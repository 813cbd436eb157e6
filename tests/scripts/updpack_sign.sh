#!/usr/bin/env bash
# create --sign (and sign in updpack.toml) runs the publisher's signing
# command on the finished file before it takes its name: the signature
# verifies, the package is untouched and verify says the signature covers
# the file. A command that fails, changes the package or signs nothing
# leaves nothing under the output's name, and an earlier file there stays.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
use_real_stub
command -v osslsigncode >/dev/null || fail "osslsigncode is missing (./dev setup installs it)"
cd "$tmp"
mkdir rel
head -c 5000 /dev/urandom >rel/a.dat
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=updpack test" -keyout key.pem -out cert.pem >/dev/null 2>&1
sign="osslsigncode sign -certs $tmp/cert.pem -key $tmp/key.pem -h sha256 -in {} -out {}.signed >/dev/null && mv {}.signed {}"

"$updpack" create -q -o Plain_update.exe --stub "$stub" rel
"$updpack" create -q -o Signed_update.exe --stub "$stub" --sign "$sign" rel
osslsigncode verify -CAfile cert.pem -in Signed_update.exe >verify.log 2>&1 || fail "the signature: $(tail -3 verify.log)"
# The package byte for byte; the stub's headers are the signing tool's.
cmp -s <(tail -c +65537 Plain_update.exe) <(tail -c +65537 Signed_update.exe | head -c $(($(stat -c %s Plain_update.exe) - 65536))) ||
  fail "the package changed"
"$updpack" verify Signed_update.exe >out.txt || fail "verify: $(cat out.txt)"
grep -qE '^signature: [0-9]+ bytes at byte [0-9]+; after the package, to the end of the file: it covers the whole file but itself$' out.txt ||
  fail "verify of a signed file: $(grep signature out.txt)"
"$updpack" verify Plain_update.exe | grep -qx 'signature: none' || fail "verify of an unsigned file"
# Bytes appended after the signature are not covered by it.
cp Signed_update.exe Tail_update.exe
printf 'junk' >>Tail_update.exe
"$updpack" verify Tail_update.exe | grep -qE '^signature: .*; 4 bytes after it are not covered$' ||
  fail "verify with bytes after the signature: $("$updpack" verify Tail_update.exe | grep signature)"
"$updpack" verify --json Signed_update.exe | python3 -c '
import json, sys
s = json.load(sys.stdin)["signature"]
assert s["coversWholeFile"] is True and s["size"] > 0, s' || fail "verify --json of a signed file"

# The same from the settings file.
printf 'output = "Update_{new}.exe"\nsign = "%s"\n' "$sign" >updpack.toml
"$updpack" create -q --stub "$stub" rel
"$updpack" verify Update_rel.exe | grep -q '^signature: .*covers the whole file' || fail "sign from the settings file"
rm updpack.toml

# Failures: status 1, the line, the earlier output untouched, no temporary file.
cp Plain_update.exe Out_update.exe
cases=(
  "the command fails|false {}|Out_update.exe: the signing command failed (status 1): nothing written"
  "the command cannot be found|no-such-signing-tool {}|Out_update.exe: the signing command failed (it did not run to its end): nothing written"
  "nothing signed|true {}|Out_update.exe: the signing command left no signature in the file: nothing written"
  "the package changed|$sign && printf X >x.bin && dd if=x.bin of={} bs=1 seek=65600 conv=notrunc 2>/dev/null|Out_update.exe: the signing command changed the package, which the updater would then refuse: nothing written"
)
for c in "${cases[@]}"; do
  IFS='|' read -r label command message <<<"$c"
  status=0
  "$updpack" create -q -o Out_update.exe --stub "$stub" --sign "$command" rel 2>err.txt || status=$?
  [ $status = 1 ] || fail "$label: status $status"
  grep -qxF "updpack: $message" err.txt || fail "$label: $(cat err.txt)"
  cmp -s Out_update.exe Plain_update.exe || fail "$label: the earlier output changed"
  leftover=$(ls | grep -F 'Out_update.exe.' || true)
  [ -z "$leftover" ] || fail "$label: left $leftover"
done
status=0
"$updpack" create -q -o Out_update.exe --stub "$stub" --sign "signtool sign" rel 2>err.txt || status=$?
[ $status = 2 ] && grep -qxF "updpack: create: --sign: the command must hold {} where the file's path goes" err.txt ||
  fail "--sign without {} ($status): $(cat err.txt)"
echo ok
