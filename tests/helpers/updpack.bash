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
