#!/usr/bin/env bash
# The stub with a publisher's icon, version and manifest, read back by
# readers that are not ours: objdump finds the image well-formed and gives
# the resource tree, whose leaves must hold the icon's images, the version
# strings and the manifest exactly; windres decodes the version resource
# and the icon group; wrestool (icoutils) extracts them.
set -euo pipefail
stub=$WINDOWS_BUILD_DIR/updater.exe
editor=$BUILD_DIR/stub_resources
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ -f "$stub" ] || fail "missing $stub (build the windows preset)"

python3 "$SOURCE_DIR/tests/helpers/make_test_icon.py" "$tmp/test.ico" 16x16 32x32 48x48 png256x256
cat >"$tmp/app.manifest" <<'XML'
<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security><requestedPrivileges>
      <requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>
    </requestedPrivileges></security>
  </trustInfo>
</assembly>
XML
version_fields=(fileVersion=1.2.3.4 productVersion=1.2.0.0 "productName=クエンリス" companyName=Ormica
  "fileDescription=Quenlith update 1.02" "legalCopyright=(C) 2024 Ormica" fileVersionText=1.02
  "productVersionText=1.02 (May)")
"$editor" change "$stub" "$tmp/out.exe" icon="$tmp/test.ico" manifest="$tmp/app.manifest" "${version_fields[@]}" ||
  fail "the editor refused the stub"

# objdump reads it without a complaint.
i686-w64-mingw32-objdump -x "$tmp/out.exe" >"$tmp/dump.txt" 2>"$tmp/dump.err" || fail "objdump -x failed: $(cat "$tmp/dump.err")"
[ ! -s "$tmp/dump.err" ] || fail "objdump complains: $(cat "$tmp/dump.err")"
i686-w64-mingw32-objdump -h "$tmp/out.exe" >"$tmp/sections.txt" 2>"$tmp/dump.err" && [ ! -s "$tmp/dump.err" ] ||
  fail "objdump -h complains: $(cat "$tmp/dump.err")"

python3 - "$tmp" "$stub" <<'PY'
import re, struct, sys
tmp, stub = sys.argv[1], sys.argv[2]
image = open(f"{tmp}/out.exe", "rb").read()
original = open(stub, "rb").read()
dump = open(f"{tmp}/dump.txt").read()
def field(name):
    return int(re.search(rf"^{name}\s+([0-9a-fA-F]+)", dump, re.M).group(1), 16)
def directory(index):
    m = re.search(rf"^Entry {index:x} ([0-9a-f]+) ([0-9a-f]+)", dump, re.M)
    return int(m.group(1), 16), int(m.group(2), 16)

# Sections as objdump gives them: name, size, VMA, file offset.
base = field("ImageBase")
sections = [(m.group(1), int(m.group(2), 16), int(m.group(3), 16) - base, int(m.group(4), 16))
            for m in re.finditer(r"^\s+\d+ (\S+)\s+([0-9a-f]+)\s+([0-9a-f]+)\s+[0-9a-f]+\s+([0-9a-f]+)",
                                 open(f"{tmp}/sections.txt").read(), re.M)]
names = [s[0] for s in sections]
assert names[-2:] == [".rsrc", ".reloc"], names
rsrc, reloc = sections[-2], sections[-1]
file_alignment, section_alignment = field("FileAlignment"), field("SectionAlignment")
align = lambda value, a: (value + a - 1) // a * a

# Well-formed: the directories name the sections, .reloc follows .rsrc in
# memory and in the file, the image ends with it, its size and checksum are
# what they must be.
assert directory(2) == (rsrc[2], rsrc[1]), (directory(2), rsrc)
assert directory(5)[0] == reloc[2], (directory(5), reloc)
assert reloc[2] == rsrc[2] + align(rsrc[1], section_alignment), (rsrc, reloc)
assert reloc[3] == rsrc[3] + align(rsrc[1], file_alignment), (rsrc, reloc)
raw_reloc = align(reloc[1], file_alignment)
assert len(image) == reloc[3] + raw_reloc, (len(image), reloc)
assert len(image) <= 65536, len(image)
assert field("SizeOfImage") == align(reloc[2] + reloc[1], section_alignment)
old_reloc_offset = struct.unpack_from("<I", original, original.find(b".reloc\0\0") + 20)[0]
assert image[reloc[3]:reloc[3] + reloc[1]] == original[old_reloc_offset:old_reloc_offset + reloc[1]], ".reloc moved whole"
pe = struct.unpack_from("<I", image, 0x3C)[0]
checksum_at = pe + 24 + 64
total = 0
for i in range(0, len(image), 2):
    if checksum_at <= i < checksum_at + 4:
        continue
    total += struct.unpack_from("<H", image.ljust(len(image) + 1, b"\0"), i)[0]
    total = (total & 0xFFFF) + (total >> 16)
assert field("CheckSum") == total + len(image), (hex(field("CheckSum")), hex(total + len(image)))

# The resource tree as objdump prints it: type, name, language, leaf.
leaves, path = {}, {}
for line in dump.split("The .rsrc Resource Directory section:")[1].splitlines():
    m = re.match(r"^[0-9a-f]+( +)Entry: ID: (0x[0-9a-f]+)", line)
    if m:
        path[len(m.group(1))] = int(m.group(2), 16)
        continue
    m = re.match(r"^[0-9a-f]+ +Leaf: Addr: (0x[0-9a-f]+), Size: (0x[0-9a-f]+)", line)
    if m:
        key = (path[3], path[5], path[7])
        rva, size = int(m.group(1), 16), int(m.group(2), 16)
        offset = rva - rsrc[2] + rsrc[3]
        assert rsrc[3] <= offset and offset + size <= rsrc[3] + rsrc[1], (key, rva, size)
        leaves[key] = image[offset:offset + size]
    if line.startswith(" Resources start"):
        break
assert all(lang == 0x411 for _, _, lang in leaves), sorted(leaves)

# The icon: the group's entries are the .ico's, each RT_ICON its image.
ico = open(f"{tmp}/test.ico", "rb").read()
count = struct.unpack_from("<H", ico, 4)[0]
group = leaves[(14, 101, 0x411)]
assert struct.unpack_from("<HHH", group, 0) == (0, 1, count), group[:6]
icons = []
for i in range(count):
    width, height, colors, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", ico, 6 + 16 * i)
    g = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
    assert g[:7] == (width, height, colors, 0, planes, bits, size), (i, g)
    assert leaves[(3, g[7], 0x411)] == ico[offset:offset + size], f"image {i + 1}"
    icons.append(g[7])
assert sorted(k for k in leaves if k[0] == 3) == sorted((3, i, 0x411) for i in icons), "no image but the icon's"

# The version resource, read node by node.
def node(data, at):
    length, value_length, kind = struct.unpack_from("<HHH", data, at)
    end = data.index(b"\0\0", at + 6)
    while (end - at - 6) % 2:
        end = data.index(b"\0\0", end + 1)
    key = data[at + 6:end].decode("utf-16-le")
    p = (end + 2 + 3) & ~3
    size = value_length * 2 if kind == 1 else value_length
    value, p = data[p:p + size], (p + size + 3) & ~3
    children = []
    while p < at + length:
        child = node(data, p)
        children.append(child)
        p = (p + child[3] + 3) & ~3
    return key, value, children, length
version = leaves[(16, 1, 0x411)]
key, fixed, children, length = node(version, 0)
assert key == "VS_VERSION_INFO" and length == len(version), (key, length, len(version))
signature, _, file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<6I", fixed)
assert signature == 0xFEEF04BD and (file_ms, file_ls) == (0x00010002, 0x00030004), hex(file_ms)
assert (product_ms, product_ls) == (0x00010002, 0), hex(product_ms)
strings = {k: v.decode("utf-16-le").rstrip("\0") for k, v, _, _ in children[0][2][0][2]}
assert children[0][0] == "StringFileInfo" and children[0][2][0][0] == "041104b0", children[0][:1]
assert strings == {"ProductName": "クエンリス", "CompanyName": "Ormica", "FileDescription": "Quenlith update 1.02",
                   "LegalCopyright": "(C) 2024 Ormica", "FileVersion": "1.02", "ProductVersion": "1.02 (May)"}, strings
assert children[1][0] == "VarFileInfo" and children[1][2][0][:2] == ("Translation", b"\x11\x04\xb0\x04"), children[1]

assert leaves[(24, 1, 0x411)] == open(f"{tmp}/app.manifest", "rb").read(), "the manifest as given"
assert len(leaves) == count + 3, sorted(leaves)
PY

# windres decodes the version resource and the icon group its own way.
i686-w64-mingw32-windres -i "$tmp/out.exe" -O rc -o "$tmp/out.rc" 2>"$tmp/windres.err" ||
  fail "windres cannot read the resources: $(cat "$tmp/windres.err")"
expectations=(' FILEVERSION 1, 2, 3, 4' ' PRODUCTVERSION 1, 2, 0, 0' 'BLOCK "041104b0"'
  'VALUE "CompanyName", "Ormica"' 'VALUE "FileVersion", "1.02"' 'VALUE "Translation", 0x411, 1200'
  '101 14 /* RT_GROUP_ICON */' '/* Has 4 elements.  */')
for expected in "${expectations[@]}"; do
  grep -qF "$expected" "$tmp/out.rc" || fail "windres does not find: $expected"
done

command -v wrestool >/dev/null || fail "wrestool is missing (./dev setup installs icoutils)"
wrestool -x --type=14 --name=101 "$tmp/out.exe" >"$tmp/extracted.ico" || fail "wrestool cannot extract the icon"
python3 - "$tmp/test.ico" "$tmp/extracted.ico" <<'PY' || fail "wrestool extracts other images"
import struct, sys
def images(path):
    data = open(path, "rb").read()
    count = struct.unpack_from("<H", data, 4)[0]
    entries = [struct.unpack_from("<BBBBHHII", data, 6 + 16 * i) for i in range(count)]
    return [(e[:7], data[e[7]:e[7] + e[6]]) for e in entries]
assert images(sys.argv[1]) == images(sys.argv[2]), "wrestool extracts other images"
PY
wrestool -l "$tmp/out.exe" | grep -q -- "--type=16 --name=1 --language=1041" || fail "wrestool lists no version resource"
wrestool -l "$tmp/out.exe" | grep -q -- "--type=24 --name=1 --language=1041" || fail "wrestool lists no manifest"
echo "resources ok: objdump, windres, wrestool"
