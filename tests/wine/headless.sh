# What the Wine tests run as root share: Wine and 32-bit support checked
# (skipped with 77 where Wine is missing), fail, and the prefix without a
# display that the demo makes too (./dev demo runs first), kept in the
# checkout's build folder between runs, ready with its wineserver.
# Sourced, never run; needs $here, the test's folder.
command -v wine >/dev/null || { echo "wine is missing (./dev setup installs it)"; exit 77; }
bash "$here/../../e2e/wine32.sh" --check || exit 1
fail() { echo "FAIL: $*"; exit 1; }

export WINEPREFIX=${UPDPACK_EXE_WINEPREFIX:-$(cd "$here/../.." && pwd)/build/wine/headless}
. "$here/../../e2e/wine.sh"
wine_prefix "$here/../../e2e/headless.reg" || fail "could not make the Wine prefix; see $WINE_LOG"
