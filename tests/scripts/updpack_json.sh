#!/usr/bin/env bash
# --json for scripts: list, verify, preview and create --dry-run each print
# one JSON document with the same facts as their text, names in UTF-8.
set -euo pipefail
source "$SOURCE_DIR/tests/helpers/updpack.bash"
cd "$tmp"
stub_image stub.bin
mkdir -p old/data
printf 'v1' >old/data/a.dat
printf 'x\n\0' >old/uninst.lst
cp -a old new
printf 'v2' >new/data/a.dat
printf '表' >new/表.txt
"$updpack" create -q -o Update.exe --stub stub.bin --base old new
cp -a old game

"$updpack" list --json Update.exe >list.json
"$updpack" verify --json Update.exe >verify.json
"$updpack" preview --json Update.exe game >preview.json
"$updpack" create --dry-run --json -o x_update.exe --stub stub.bin --base old new >dry.json 2>/dev/null
cp Update.exe Damaged.exe
python3 -c "import updater_package as p; p.damage_entry('Damaged.exe', 1)"
status=0; "$updpack" verify --json Damaged.exe >damaged.json 2>/dev/null || status=$?
[ "$status" -eq 1 ] || fail "verify --json of a damaged file: status $status"

python3 - "$(sha256sum Update.exe | cut -c1-64)" "$(stat -c %s Update.exe)" <<'PY' || fail "the JSON documents"
import json, sys
sha, size = sys.argv[1], int(sys.argv[2])
names = ["fwn.hvl", "data\\a.dat", "表.txt"]

listed = json.load(open("list.json"))
assert [e["name"] for e in listed["entries"]] == names, listed
assert listed["sha256"] == sha and listed["fileSize"] == size and listed["bytesAfterLastEntry"] == 0, listed
assert all(e["position"] == listed["dataAreaBase"] + e["offset"] for e in listed["entries"]), listed

verified = json.load(open("verify.json"))
assert [e["outcome"] for e in verified["entries"]] == ["NotListed", "Verified", "Verified"], verified
assert verified["status"] == 0 and verified["statusName"] == "Success" and verified["stopsAt"] is None, verified
assert verified["installsEveryEntry"] is True and verified["sha256"] == sha, verified

damaged = json.load(open("damaged.json"))
assert damaged["stopsAt"] == 1 and damaged["status"] == 0x80000003 and damaged["statusName"] == "Mismatch", damaged
assert damaged["entries"][1]["outcome"] == "Mismatch" and damaged["installsEveryEntry"] is False, damaged

preview = json.load(open("preview.json"))
assert [(e["name"], e["action"]) for e in preview["entries"]] == [
    ("fwn.hvl", "new"), ("data\\a.dat", "replaces"), ("表.txt", "new")], preview
assert preview["entries"][1]["oldSize"] == 2 and preview["stopsAt"] is None, preview
assert preview["uninstallList"] == {"updated": True, "gained": names}, preview
assert preview["status"] == 0 and preview["messageBox"]["icon"] == "information", preview
assert preview["messageBox"]["caption"] == "「Quenlith」 Updater ver 1.00", preview

dry = json.load(open("dry.json"))
assert dry["dryRun"] is True and dry["wrote"] is False, dry
assert [(d["change"], d["path"]) for d in dry["decisions"]] == [("changed", "data/a.dat"), ("new", "表.txt")], dry
assert [(e["name"], e["size"]) for e in dry["entries"]] == [("data\\a.dat", 2), ("表.txt", 3)], dry
PY
echo "every --json document holds the facts of the text"
