# Shared by the Wine end-to-end scripts: where things are, the Wine
# environment, and small helpers. Sourced, never run.
#
# Needs BUILD_DIR (the native build: updpack) and SOURCE_DIR; the Windows
# build defaults to $SOURCE_DIR/build/windows.

: "${SOURCE_DIR:?}" "${BUILD_DIR:?}"
WINDOWS_BUILD_DIR=${WINDOWS_BUILD_DIR:-$SOURCE_DIR/build/windows}
. "$SOURCE_DIR/e2e/work_folder.sh"
# The suite's part of the work folder (e2e/work_folder.sh), outside the
# checkout; what the Wine part makes there is copied into E2E_KEEP by the
# caller (empty for the e2e user, who cannot reach build/).
E2E_WORK=${E2E_WORK:-$(e2e_work_root)/e2e}
E2E_KEEP=${E2E_KEEP-$BUILD_DIR/e2e}
# The copies of the scripts and helpers that the e2e user runs.
E2E_SRC=$E2E_WORK/src
# The built files that the suite uses, as e2e/setup.sh finds them, and its
# copies of them in the work folder, where the e2e user can read them.
BUILT_FILES=("$BUILD_DIR/updpack" "$WINDOWS_BUILD_DIR/updater.exe" "$WINDOWS_BUILD_DIR/updpack.exe"
  "$WINDOWS_BUILD_DIR/e2e/e2e_driver.exe" "$WINDOWS_BUILD_DIR/e2e/e2e_fake_updater.exe"
  "$WINDOWS_BUILD_DIR/stub_resources_check.exe")
BIN=$E2E_WORK/bin
# Output that nobody needs. Not /dev/null: where it has lost its usual mode
# (0644: a clean-up that changed modes through a link once did that), only
# root could write to it.
DISCARD=$E2E_WORK/discarded.log
UPDPACK=$BIN/updpack
UPDATER_STUB=$BIN/updater.exe
# Beside updater.exe, its default stub, as in the Windows ZIP.
UPDPACK_EXE=$BIN/updpack.exe
DRIVER=$BIN/e2e_driver.exe
FAKE_UPDATER=$BIN/e2e_fake_updater.exe
# Reads an updater file's icon, version information and manifest as Windows does.
RESOURCES_CHECK=$BIN/stub_resources_check.exe

# Run as root, Wine writes through a read-only file as if it were not, so
# nothing that a player meets on Windows about permissions would show. When
# started as root, the suite does everything that touches Wine as this
# unprivileged user, E2E_USER (./dev setup creates it); anyone else runs it
# as themselves.

# One prefix for the suite and the demo (a prefix costs minutes under qemu):
# beside their parts of the work folder, made by whichever runs first.
WINEPREFIX=$(dirname "$E2E_WORK")/prefix
WINE_LOG=$E2E_WORK/wine-server.log
. "$SOURCE_DIR/e2e/wine.sh"

# Per-scenario default install folder, as Windows and as Linux path.
INSTALL_WIN='C:\Quenlith'
INSTALL_DIR=$WINEPREFIX/drive_c/Quenlith

CAPTION="「Quenlith」 Updater ver 1.00"
IDEOGRAPHIC_SPACE="　"
spaces() { local n=$1 s=; while [ "$n" -gt 0 ]; do s+=$IDEOGRAPHIC_SPACE; n=$((n - 1)); done; printf '%s' "$s"; }
W1="ゲーム、ランチャー、アンインストーラーのいずれかが実行中なのでアップデートを行えません"
W2="ゲームがインストールされていません$(spaces 9)"
Q1="アップデートを行いますか？$(spaces 13)"
I1="アップデートが完了しました$(spaces 13)"
W3="アップデートプログラムが破損している可能性があります"
W4="何らかの要因によりアップデートが行えません$(spaces 5)"
W5="アンインストレーションファイルの更新に失敗しました$(spaces 1)"

log() { printf '[e2e] %s\n' "$*"; }
die() { printf '[e2e] FAIL: %s\n' "$*" >&2; exit 1; }

is_root() { [ "$(id -u)" = 0 ]; }

# Runs a command as the e2e user, in a fresh environment of its own: HOME and
# the XDG folders in the work folder, and only the suite's settings passed
# on. Not started as root: runs it as it is.
as_e2e_user() {
  if ! is_root; then "$@"; return; fi
  local home=$E2E_WORK/home
  (cd "$E2E_WORK" && exec setpriv --reuid="$E2E_USER" --regid="$E2E_USER" --init-groups --reset-env \
    env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
    SOURCE_DIR="$E2E_SRC" BUILD_DIR="$BUILD_DIR" WINDOWS_BUILD_DIR="$WINDOWS_BUILD_DIR" E2E_WORK="$E2E_WORK" E2E_KEEP= \
    ${WINESERVER:+WINESERVER="$WINESERVER"} "$@")
}

# Copies the scripts and helpers that the Wine part runs into the work
# folder, where the e2e user can read them whatever the checkout's parents
# allow.
stage_sources() {
  rm -rf "$E2E_SRC"
  mkdir -p "$E2E_SRC/e2e" "$E2E_SRC/scripts" "$E2E_SRC/tests"
  cp "$SOURCE_DIR"/e2e/*.sh "$SOURCE_DIR"/e2e/*.reg "$E2E_SRC/e2e/"
  cp "$SOURCE_DIR/scripts/demo_wine.sh" "$E2E_SRC/scripts/"
  cp -r "$SOURCE_DIR/tests/helpers" "$E2E_SRC/tests/"
  if is_root; then chown -R "$E2E_USER:" "$E2E_SRC"; fi
}

# The staged copy of SCRIPT, a file of the checkout.
staged() {
  local script source
  script=$(realpath "$1")
  source=$(realpath "$SOURCE_DIR")
  printf '%s/%s\n' "$E2E_SRC" "${script#"$source"/}"
}

# What the Wine part leaves for a look (paths under the work folder), copied
# into E2E_KEEP by the caller when it ends, passed or failed. Links are
# copied as links, never followed.
E2E_RESULTS=()
keep_results() {
  local path
  [ -n "$E2E_KEEP" ] || return 0
  for path in "${E2E_RESULTS[@]}"; do
    [ -e "$E2E_WORK/$path" ] || [ -L "$E2E_WORK/$path" ] || continue
    rm -rf "${E2E_KEEP:?}/$path"
    mkdir -p "$(dirname "$E2E_KEEP/$path")"
    cp -rP "$E2E_WORK/$path" "$E2E_KEEP/$path" || true
  done
}

# Started as root: runs the staged copy of the calling script (SCRIPT
# ARGS...) as the e2e user, keeps its results and ends with its status.
# Otherwise returns at once, and the results are kept when the script ends.
become_e2e_user() {
  if ! is_root; then
    trap keep_results EXIT
    return 0
  fi
  local status=0
  as_e2e_user bash "$(staged "$1")" "${@:2}" || status=$?
  keep_results
  exit $status
}

# Copies files into $BIN, for the e2e user.
stage() {
  mkdir -p "$BIN"
  cp "$@" "$BIN/"
  if is_root; then chown -R "$E2E_USER:" "$BIN"; fi
}

display_file() { printf '%s/display' "$E2E_WORK"; }
use_display() {
  [ -s "$(display_file)" ] || die "no virtual display: the e2e.setup fixture has not run"
  DISPLAY=:$(cat "$(display_file)")
  export DISPLAY
}

# wine_run STEP SECONDS OUT PROGRAM ARGS...: runs a Wine program with a time
# limit that names the step. Output goes to the file OUT: Wine may leave
# helper processes behind that would otherwise hold the test's output open.
wine_run() {
  local step=$1 limit=$2 out=$3
  shift 3
  wine_step "$step" "$limit" "$out" wine "$@"
}

# Writes FILE as the given text followed by one NUL: an uninstall list.
write_list() { printf '%s\0' "$2" >"$1"; }

# A listing of a folder with a digest of each file, to tell "untouched".
snapshot() { (cd "$1" && find . -type f -printf '%P\t%s\t' -exec sh -c 'md5sum <"$1" | cut -d" " -f1' _ {} \; | sort); }
