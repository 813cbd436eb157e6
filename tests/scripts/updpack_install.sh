#!/usr/bin/env bash
# cmake --install puts updpack and the Windows stub into a prefix; the
# installed updpack, run from elsewhere without --stub, packs with that stub
# and names it in --version. The places it looks, in order: the installed
# stub, the build tree's windows folder, beside the tool.
set -euo pipefail
stub=$WINDOWS_BUILD_DIR/updater.exe
[ -f "$stub" ] || { echo "missing $stub (build the windows preset)"; exit 1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

prefix=$tmp/prefix
cmake --install "$BUILD_DIR" --prefix "$prefix" >"$tmp/install.out" || fail "install: $(cat "$tmp/install.out")"
[ -x "$prefix/bin/updpack" ] || fail "no $prefix/bin/updpack"
cmp "$stub" "$prefix/share/updpack/updater.exe" || fail "installed stub differs from $stub"

# Packed from another folder, through a link as on a PATH, with an updater.exe in the working folder.
mkdir "$tmp/work" "$tmp/work/in"
cd "$tmp/work"
ln -s "$prefix/bin/updpack" updpack-link
printf 'MZ working folder' >updater.exe
printf 'data' >in/Data01.pak

# The stub a run without --stub used: its bytes must be the output's first ones, then zeros up to 65536.
check_stub_used() {  # expected-stub label
  local expected=$1 label=$2 size
  size=$(stat -c %s "$expected")
  ./updpack-link create -q -o Update.exe in >/dev/null 2>"$tmp/create.err" || fail "$label: create: $(cat "$tmp/create.err")"
  cmp -s <(head -c 65536 Update.exe) <(cat "$expected"; head -c $((65536 - size)) /dev/zero) ||
    fail "$label: the output does not start with $expected"
  out=$(./updpack-link --version | tail -n +2)
  [ "$out" = "stub: $expected
stub sha256: $(sha256sum "$expected" | cut -c1-64)" ] || fail "$label: --version: $out"
}

python3 "$SOURCE_DIR/tests/helpers/stub_image.py" "$tmp/build-tree.exe" --note 'build tree'
python3 "$SOURCE_DIR/tests/helpers/stub_image.py" "$tmp/beside.exe" --note beside
mkdir "$prefix/windows"
cp "$tmp/build-tree.exe" "$prefix/windows/updater.exe"
cp "$tmp/beside.exe" "$prefix/bin/updater.exe"
check_stub_used "$prefix/share/updpack/updater.exe" installed
rm "$prefix/share/updpack/updater.exe"
check_stub_used "$prefix/windows/updater.exe" "build tree"
rm "$prefix/windows/updater.exe"
check_stub_used "$prefix/bin/updater.exe" beside
rm "$prefix/bin/updater.exe"

places="$prefix/share/updpack/updater.exe, $prefix/windows/updater.exe or $prefix/bin/updater.exe"
out=$(./updpack-link --version)
[ "$out" = "$(head -1 <<<"$out")
stub: none found at $places" ] && grep -qE '^updpack [0-9]+\.[0-9]+$' <<<"$out" || fail "--version without a stub: $out"
status=0; err=$(./updpack-link create -q -o Update2.exe in 2>&1) || status=$?
[ "$status" -eq 1 ] || fail "create without a stub: status $status"
[ "$err" = "updpack: no stub given and none found at $places: use --stub FILE" ] || fail "create without a stub: $err"
[ ! -e Update2.exe ] || fail "output written without a stub"
echo ok
