# Shared by the script tests of updpack (tests/scripts/updpack_*.sh): the tool,
# a scratch folder removed at exit, and fail. Inline Python finds the package
# builder, updater_package.py, on its path.
updpack=$BUILD_DIR/updpack
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
export PYTHONPATH=$SOURCE_DIR/tests/helpers
# A small stand-in for updater.exe that updpack takes as a stub; options make
# the variants it refuses (stub_image.py --help).
stub_image() { python3 "$SOURCE_DIR/tests/helpers/stub_image.py" "$@"; }
# The tool copied to $tmp/bin beside a default stub of its own, as in the
# Windows ZIP, for the runs that take no --stub (folders dropped onto it).
tool_beside_stub() {
  mkdir "$tmp/bin"
  cp "$updpack" "$tmp/bin/"
  stub_image "$tmp/bin/updater.exe"
}
# The windows preset's updater.exe in $stub, for the tests that make real
# updaters.
use_real_stub() {
  stub=$WINDOWS_BUILD_DIR/updater.exe
  [ -f "$stub" ] || fail "missing $stub (build the windows preset)"
}
# refused_cases COMMON INPUT CASE...: each CASE is "label|options|message", a
# run of create -q -o Out_update.exe COMMON OPTIONS INPUT that must end with
# status 1, one line on standard error holding the message (left in
# $tmp/refused.err), and nothing written. Options are split at spaces.
refused_cases() {
  local common=$1 input=$2 c label options message status
  shift 2
  for c in "$@"; do
    IFS='|' read -r label options message <<<"$c"
    rm -f Out_update.exe
    status=0
    # shellcheck disable=SC2086
    "$updpack" create -q -o Out_update.exe $common $options "$input" 2>"$tmp/refused.err" || status=$?
    [ $status = 1 ] || fail "$label: status $status: $(cat "$tmp/refused.err")"
    [ "$(wc -l <"$tmp/refused.err")" = 1 ] && grep -qF -- "$message" "$tmp/refused.err" ||
      fail "$label: $(cat "$tmp/refused.err")"
    [ ! -e Out_update.exe ] || fail "$label: written"
  done
}
