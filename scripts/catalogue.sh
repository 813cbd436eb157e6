#!/usr/bin/env bash
# updpack's texts for translators.
#   catalogue.sh pot FILE   every text the tools' sources mark, as a template
#   catalogue.sh update     po/ja.po brought up to the sources: a new text
#                           untranslated, a changed one fuzzy, for the
#                           translator to fill in before the build passes
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

pot() {
  cd "$root"
  # Sorted, so that the template is the same from any checkout.
  find tools -name '*.cpp' -o -name '*.h' | LC_ALL=C sort |
    xargs xgettext --from-code=UTF-8 --language=C++ --keyword=Tr --keyword=Say:1 --keyword=TrFor:2 --keyword=SayFor:2 --keyword=N_ \
      --add-comments=TRANSLATORS: --package-name=updpack --package-version=1.0 \
      --msgid-bugs-address=updater@ormica.invalid -o "$1"
}

case "${1:-}" in
  pot) pot "$(realpath -m "$2")" ;;
  update)
    tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
    pot "$tmp/updpack.pot"
    msgmerge --quiet --update --backup=none --no-wrap --add-location=file "$root/po/ja.po" "$tmp/updpack.pot"
    msgfmt --statistics -o /dev/null "$root/po/ja.po"
    ;;
  *) echo "usage: catalogue.sh pot FILE | update" >&2; exit 2 ;;
esac
