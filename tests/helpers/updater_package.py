#!/usr/bin/env python3
"""Builds packages and updater files byte by byte for the script tests and the
fuzz seeds, and finds the parts of one. Packages made here may break every
rule of the format on purpose, which the package writer would refuse to do.

As a command, for the native updater's script tests:

  updater_package.py OUT NAME=TEXT...

writes OUT: zero bytes up to 65536 (the native updater reads it through
QUENLITH_POSIX_MODULE_PATH, so no image is needed), then a package of the
given entries, names and texts in Shift_JIS, and no verification list.

As a module: the script tests' helpers (updpack.bash, native_updater.bash)
put this folder on PYTHONPATH, and fuzz/make_corpus.py on its sys.path.
"""
import struct
import sys

# The layout of package/package_format.h, said once on the Python side: keep
# the two alike.
PACKAGE_OFFSET = 65536
SIGNATURE = b"PackFile    "
HEADER = struct.Struct("<12sI")  # signature, entry count
ENTRY = struct.Struct("<16sII8x")  # name, offset from the data-area base, size, reserved
MAX_ENTRIES = 24
LIST_NAME = b"fwn.hvl"
LIST_MAGIC = b"QSM_____"
LIST_HEADER = struct.Struct("<8sII")  # magic, reserved, record count
RECORD = struct.Struct("<56s8s")  # name, digest


def digest(data):
    """The 8-byte package checksum of data (package/checksum.h)."""
    rolling = rsum = rxor = bsum = bxor = 0
    for c in data:
        rolling = (rolling * 233 + c) & 0xFFFFFFFF
        rsum = (rsum + (rolling & 0xFF)) & 0xFF
        rxor ^= rolling & 0xFF
        bsum = (bsum + c) & 0xFF
        bxor ^= c
    return struct.pack("<I4B", rolling, rsum, rxor, bsum, bxor)


def verification_list(records, magic=LIST_MAGIC):
    """The list entry's bytes; records: (name, digest)."""
    body = b"".join(RECORD.pack(name, dig) for name, dig in records)
    return LIST_HEADER.pack(magic, 0, len(records)) + body


def table_package(records, data=b"", count=None):
    """A package whose table is given as (name, offset, size) records, with
    data as the data area; count announces another number of entries."""
    count = len(records) if count is None else count
    table = b"".join(ENTRY.pack(name, offset, size) for name, offset, size in records)
    return HEADER.pack(SIGNATURE, count) + table + data


def package(entries, count=None):
    """A package of (name, data) entries laid out back to back in table order."""
    records, offset = [], 0
    for name, data in entries:
        records.append((name, offset, len(data)))
        offset += len(data)
    return table_package(records, b"".join(data for _, data in entries), count)


def updater_file(package_bytes):
    """An updater file: a zero image up to the package offset, then the package."""
    return bytes(PACKAGE_OFFSET) + package_bytes


def data_area_base(count):
    """The file position of the data area behind a table of count entries."""
    return PACKAGE_OFFSET + HEADER.size + ENTRY.size * count


def record_position(i):
    """The file position of entry i's record in the table."""
    return PACKAGE_OFFSET + HEADER.size + ENTRY.size * i


def entry_count(updater):
    return HEADER.unpack_from(updater, PACKAGE_OFFSET)[1]


def entries(updater):
    """The table of an updater file: (name without its NUL fill, offset, size)."""
    table = []
    for i in range(entry_count(updater)):
        name, offset, size = ENTRY.unpack_from(updater, record_position(i))
        table.append((name.rstrip(b"\0"), offset, size))
    return table


def data_position(updater, i):
    """The file position of entry i's data."""
    offset = ENTRY.unpack_from(updater, record_position(i))[1]
    return data_area_base(entry_count(updater)) + offset


def damage_entry(path, i):
    """Flips a bit of the first byte of entry i's data in the updater file at path."""
    data = bytearray(open(path, "rb").read())
    data[data_position(data, i)] ^= 1
    open(path, "wb").write(data)


def write_list_past_low_size(path):
    """Writes a sparse updater file of 2^32 + 70,000 bytes whose verification
    list and last entry lie past the 70,000 bytes that the low 32 bits of its
    size announce: a.txt ("abc", first) differs from its record, b.txt
    ("xyz", last) matches its own."""
    listed = verification_list([(b"a.txt", digest(b"abd")), (b"b.txt", digest(b"xyz"))])
    records = [(b"a.txt", 0, 3), (LIST_NAME, 10000, len(listed)), (b"b.txt", 20000, 3)]
    base = data_area_base(len(records))
    with open(path, "wb") as f:
        f.write(updater_file(table_package(records, b"abc")))
        for (_, offset, _), data in zip(records[1:], (listed, b"xyz")):
            f.seek(base + offset)
            f.write(data)
        f.truncate((1 << 32) + 70000)


def main():
    out, args = sys.argv[1], [arg.split("=", 1) for arg in sys.argv[2:]]
    files = [(name.encode("cp932"), text.encode("cp932")) for name, text in args]
    with open(out, "wb") as f:
        f.write(updater_file(package(files)))


if __name__ == "__main__":
    main()
