#!/usr/bin/env bash
# updpack's texts for translators.
#   catalogue.sh pot FILE LIST  every text marked in the sources LIST names
#                           (one path a line, relative to the source tree; the
#                           build writes it from updpack's targets as
#                           BUILD/po/sources.txt), as a template
#   catalogue.sh update LIST  po/ja.po brought up to the sources: a new text
#                           untranslated, a changed one fuzzy, for the
#                           translator to fill in before the build passes
#   catalogue.sh check PO   every text's placeholders: the English numbers
#                           its values {1}, {2}, ... with none left out and
#                           no printf conversion; the translation takes each
#                           of them, in any order, and no other
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

pot() {
  local list
  list=$(realpath "$2")
  cd "$root"
  # Sorted, so that the template is the same from any checkout.
  LC_ALL=C sort "$list" |
    xargs xgettext --from-code=UTF-8 --language=C++ --keyword=Tr --keyword=Say:1 --keyword=TrFor:2 --keyword=SayFor:2 --keyword=N_ \
      --add-comments=TRANSLATORS: --package-name=updpack --package-version=1.0 \
      --msgid-bugs-address=updater@ormica.invalid -o "$1"
}

check() {
  msgcat --no-wrap --no-location -o - "$1" | python3 -c '
import re, sys
entries, current, field = [], None, None
def text(quoted):
    return re.sub(r"\\(.)", lambda m: {"n": "\n", "t": "\t"}.get(m.group(1), m.group(1)), quoted)
for line in sys.stdin.read().split("\n"):
    match = re.match(r"^(msgid|msgstr) \"(.*)\"$", line)
    if match:
        field = match.group(1)
        if field == "msgid":
            current = {"msgid": "", "msgstr": ""}
            entries.append(current)
        current[field] += text(match.group(2))
    elif line.startswith("\"") and current is not None and field:
        current[field] += text(line[1:-1])
    else:
        field = None
placeholder = re.compile(r"\{([0-9]+)\}")
printf = re.compile(r"%[-+#0-9.]*(hh|h|ll|l|z|j|t|L)?[diouxXs]")
faults = []
for entry in entries[1:]:
    english, translated = entry["msgid"], entry["msgstr"]
    numbers = sorted(int(n) for n in placeholder.findall(english))
    if sorted(set(numbers)) != list(range(1, len(set(numbers)) + 1)):
        faults.append("numbered with a gap: " + english)
    if printf.search(english):
        faults.append("a printf conversion: " + english)
    if translated and sorted(set(placeholder.findall(translated))) != sorted(set(placeholder.findall(english))):
        faults.append("other placeholders than the English: " + english + " -> " + translated)
for fault in faults:
    print(sys.argv[1] + ": " + fault, file=sys.stderr)
sys.exit(1 if faults else 0)
' "$1"
}

case "${1:-}" in
  pot) pot "$(realpath -m "$2")" "$3" ;;
  update)
    tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
    pot "$tmp/updpack.pot" "$2"
    msgmerge --quiet --update --backup=none --no-wrap --add-location=file "$root/po/ja.po" "$tmp/updpack.pot"
    msgfmt --statistics -o /dev/null "$root/po/ja.po"
    ;;
  check) check "$2" ;;
  *) echo "usage: catalogue.sh pot FILE LIST | update LIST | check PO" >&2; exit 2 ;;
esac
