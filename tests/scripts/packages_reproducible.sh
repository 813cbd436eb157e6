#!/usr/bin/env bash
# The packages a publisher takes (./dev package): the Debian package holds
# updpack and its stub, the Windows ZIP updpack.exe, updater.exe and the
# readme, the license and the notices of what updpack.exe links, each as built; and two runs, seconds apart, give the same bytes.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
for f in "$WINDOWS_BUILD_DIR/updater.exe" "$WINDOWS_BUILD_DIR/updpack.exe"; do
  [ -f "$f" ] || fail "missing $f (build the windows preset)"
done

export SOURCE_DATE_EPOCH=1700000000
for run in 1 2; do
  cpack --config "$BUILD_DIR/CPackConfig.cmake" -B "$tmp/run$run" >"$tmp/cpack$run.log" 2>&1 ||
    fail "cpack: $(cat "$tmp/cpack$run.log")"
  [ $run = 2 ] || sleep 1.1   # a second later: a time stamp of the run would show
done
cd "$tmp"
for package in updpack_1.0_amd64.deb updpack-1.0-windows.zip; do
  [ -f "run1/$package" ] || fail "no $package: $(ls run1)"
  cmp "run1/$package" "run2/$package" || fail "two runs gave different $package"
done

dpkg-deb -x run1/updpack_1.0_amd64.deb deb
[ -x deb/usr/bin/updpack ] || fail "the Debian package holds no usr/bin/updpack: $(dpkg-deb -c run1/updpack_1.0_amd64.deb)"
cmp deb/usr/share/updpack/updater.exe "$WINDOWS_BUILD_DIR/updater.exe" || fail "the Debian package's stub is not the built one"
deb/usr/bin/updpack --version | grep -qx 'stub: .*/usr/share/updpack/updater.exe' || fail "the packaged updpack does not find its stub"

python3 - run1/updpack-1.0-windows.zip "$WINDOWS_BUILD_DIR" <<'PY'
import sys, zipfile
archive, built = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(archive) as z:
    names = sorted(i.filename.split("/", 1)[-1] for i in z.infolist() if not i.is_dir())
    assert names == ["LICENSE.txt", "THIRD-PARTY-NOTICES.txt", "readme.txt", "updater.exe", "updpack.exe"], names
    for name in ("updater.exe", "updpack.exe"):
        member = next(i for i in z.infolist() if i.filename.endswith("/" + name) or i.filename == name)
        assert z.read(member) == open(f"{built}/{name}", "rb").read(), f"{name} is not the built one"
    readme = z.read(next(i for i in z.infolist() if i.filename.endswith("readme.txt")))
    assert readme.startswith(b"\xef\xbb\xbf") and b"\r\n" in readme, "the readme is not UTF-8 with a BOM and CRLF"
PY
echo "the packages hold what was built, byte for byte the same twice"
