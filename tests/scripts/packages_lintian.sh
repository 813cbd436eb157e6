#!/usr/bin/env bash
# The Debian package as Debian's own checker sees it: no error and no
# warning; its tool speaks Japanese from the catalogue it installs; and its
# manual page in step with the tool's help, every subcommand and every
# option named.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
command -v lintian >/dev/null || fail "lintian is missing (./dev setup installs it)"
[ -f "$WINDOWS_BUILD_DIR/updater.exe" ] || fail "missing $WINDOWS_BUILD_DIR/updater.exe (build the windows preset)"

export SOURCE_DATE_EPOCH=1700000000
cpack -G DEB --config "$BUILD_DIR/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1 ||
  fail "cpack: $(cat "$tmp/cpack.log")"
deb=$tmp/package/updpack_1.0_amd64.deb
# Tags at the levels E and W fail; informational ones are listed by -I.
status=0
report=$(lintian --fail-on error,warning "$deb" 2>&1) || status=$?
[ "$status" -eq 0 ] && ! grep -q '^[EW]:' <<<"$report" || fail "lintian (status $status): $report"

dpkg-deb -x "$deb" "$tmp/deb"
[ -f "$tmp/deb/usr/share/doc/updpack/copyright" ] || fail "no copyright file"
# The tool from the package finds its Japanese catalogue where the package puts it.
[ -f "$tmp/deb/usr/share/locale/ja/LC_MESSAGES/updpack.mo" ] || fail "no Japanese catalogue: $(dpkg-deb -c "$deb")"
said=$(LANG=ja_JP.UTF-8 "$tmp/deb/usr/bin/updpack" --lang xx 2>&1) && fail "--lang xx was taken"
[ "$said" = "updpack: --lang xx: ja か en を指定してください" ] || fail "the packaged tool in Japanese said: $said"
page=$(zcat "$tmp/deb/usr/share/man/man1/updpack.1.gz" | sed 's/\\-/-/g; s/\\e/\\/g')
subcommands=$("$updpack" --help | awk '/^Subcommands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }')
[ -n "$subcommands" ] || fail "no subcommands in the help"
for subcommand in $subcommands; do
  grep -q "^\.B $subcommand\b" <<<"$page" || fail "the manual page has no section on $subcommand"
  for option in $("$updpack" "$subcommand" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
    grep -qF -- "$option" <<<"$page" || fail "the manual page does not name $subcommand $option"
  done
done
for option in $("$updpack" --help | grep -oE -- '--[a-z][a-z-]+' | sort -u); do
  grep -qF -- "$option" <<<"$page" || fail "the manual page does not name $option"
done
echo "lintian finds nothing; the manual page names every subcommand and option"
