#!/usr/bin/env bash
# create --icon, the version options and --elevate (and icon, elevate and
# [version] in updpack.toml) give the real stub the publisher's icon, version
# information and manifest; list and verify say what the file carries. Bad
# values are refused with one line each, nothing written; a stub that its
# new resources would carry past 65536 bytes is refused with both sizes.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
use_real_stub
cd "$tmp"
mkdir rel
printf 'data\n' >rel/a.dat
icon() { python3 "$SOURCE_DIR/tests/helpers/make_test_icon.py" "$@"; }
icon ashen.ico 16x16 32x32 png256x256

"$updpack" create -q -o Plain_update.exe --stub "$stub" rel
"$updpack" list Plain_update.exe >list.txt
grep -qx 'icon: 3 images: 16x16 32x32 48x48' list.txt || fail "the stub's own icon: $(grep icon list.txt)"
grep -qx 'version: none' list.txt || fail "version of a plain updater: $(grep version list.txt)"
grep -qx 'elevation: not asked (no manifest): Windows elevates it by its name alone' list.txt || fail "$(grep elevation list.txt)"

"$updpack" create -q -o Ashen_update.exe --stub "$stub" --icon ashen.ico --file-version 1.2.0.3 \
  --product-name 'Ashen Vale' --company 'Kestrel Works' --description 'Ashen Vale 1.2 の更新' --copyright '(C) Kestrel Works' \
  --elevate rel
"$updpack" verify Ashen_update.exe >verify.txt || fail "verify: $(cat verify.txt)"
grep -qx 'icon: 3 images: 16x16 32x32 256x256' verify.txt || fail "icon: $(grep icon verify.txt)"
grep -qxF 'version: 1.2.0.3; ProductName "Ashen Vale"; CompanyName "Kestrel Works"; FileDescription "Ashen Vale 1.2 の更新"; LegalCopyright "(C) Kestrel Works"; ProductVersion "1.2.0.3"' verify.txt ||
  fail "version: $(grep version verify.txt)"
grep -qx 'elevation: asks for administrator rights (its manifest)' verify.txt || fail "$(grep elevation verify.txt)"
grep -q 'result: the updater would install every entry' verify.txt || fail "the package: $(cat verify.txt)"
# The package is the one a plain run writes, after a stub of another size.
cmp -s <(tail -c +65537 Plain_update.exe) <(tail -c +65537 Ashen_update.exe) || fail "the package changed"
# The icon images are the icon file's, byte for byte (as objdump finds them
# is the resource editor's own test; here: the same bytes are in the file).
python3 - ashen.ico Ashen_update.exe <<'PY' || fail "the icon's images are not in the updater"
import struct, sys
ico, exe = (open(p, "rb").read() for p in sys.argv[1:])
count = struct.unpack_from("<H", ico, 4)[0]
for i in range(count):
    size, offset = struct.unpack_from("<II", ico, 6 + 16 * i + 8)
    assert exe[:65536].find(ico[offset:offset + size]) > 0, i
PY
# No --elevate: the name warning; with it, none.
"$updpack" create -q -o ashen.exe --stub "$stub" --elevate rel 2>err.txt
[ ! -s err.txt ] || fail "a warning with --elevate: $(cat err.txt)"
"$updpack" create -q -o ashen.exe --stub "$stub" rel 2>err.txt
grep -q 'Windows will not run it elevated' err.txt || fail "no name warning without --elevate"
# Reproducible.
"$updpack" create -q -o Again_update.exe --stub "$stub" --icon ashen.ico --file-version 1.2.0.3 \
  --product-name 'Ashen Vale' --company 'Kestrel Works' --description 'Ashen Vale 1.2 の更新' --copyright '(C) Kestrel Works' \
  --elevate rel
cmp Ashen_update.exe Again_update.exe || fail "not reproducible"

# From the settings file: the icon relative to it.
mkdir -p conf
cp ashen.ico conf/
printf 'icon = "ashen.ico"\nelevate = true\n[version]\nfile_version = "2.0"\nproduct_name = "Ashen Vale"\n' >conf/updpack.toml
"$updpack" create -q -o Conf_update.exe --config conf/updpack.toml --stub "$stub" rel
"$updpack" list Conf_update.exe >list.txt
grep -qx 'icon: 3 images: 16x16 32x32 256x256' list.txt && grep -qxF 'version: 2.0.0.0; ProductName "Ashen Vale"; ProductVersion "2.0"' list.txt &&
  grep -qx 'elevation: asks for administrator rights (its manifest)' list.txt || fail "settings: $(cat list.txt)"
printf '[version]\nfile_version = "1.x"\n' >conf/updpack.toml
status=0
"$updpack" create -q -o Conf_update.exe --config conf/updpack.toml --stub "$stub" rel 2>err.txt || status=$?
[ $status = 1 ] && grep -qxF 'updpack: conf/updpack.toml:2: version.file_version "1.x": a version is one to four numbers from 0 to 65535 with dots between, such as 1.2.0.3' err.txt ||
  fail "a bad version in the settings ($status): $(cat err.txt)"

# Refusals: status 1, one line each, nothing written.
printf 'not an icon at all' >bad.ico
# A 32-bit bitmap of 112x112 pixels is 50 KiB: with the stub, more than 64.
icon big.ico 112x112
cases=(
  "not an icon|--icon bad.ico|updpack: bad.ico: "
  "a missing icon|--icon none.ico|updpack: none.ico: the icon file: "
  "five numbers|--file-version 1.2.3.4.5|updpack: --file-version \"1.2.3.4.5\": a version is one to four numbers"
  "too large a number|--product-version 1.65536|updpack: --product-version \"1.65536\": a version is one to four numbers"
  "an icon too large|--icon big.ico|updpack: $stub: the stub with these resources is "
)
refused_cases "--stub $stub" rel "${cases[@]}"
grep -qE "is [0-9]+ bytes \($(stat -c %s "$stub") without them\), more than the 65536 that fit before the package" "$tmp/refused.err" ||
  fail "both sizes: $(cat "$tmp/refused.err")"
echo ok
