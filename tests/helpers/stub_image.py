#!/usr/bin/env python3
"""Writes a small stand-in for updater.exe: a PE32 x86 Windows GUI image of
1024 bytes whose one section holds the updater's mutex name, which updpack
takes as a stub without a warning. Never run: the tests only pack it.
Options make the variants that updpack must refuse or warn about."""
import argparse
import struct

MUTEX_NAME = b"Updater for QUENLITH is executing."
PE_OFFSET = 0x40
FILE_ALIGNMENT = 0x200


def game_record(brand="Ormica", title="Quenlith"):
    """A game record as the updater's image holds it (control/game_record.h)."""
    rooms = ((brand, 64), (title, 64), ("「%s」 Updater ver 1.00" % title, 128),
             ("Updater for %s is executing." % title.upper(), 128), ("Ferrowin for %s is executing." % title.upper(), 128))
    return b"QuenlithGame\0\0\x01\0" + b"".join(text.encode("cp932").ljust(room, b"\0") for text, room in rooms)


def stub_image(machine=0x14C, magic=0x10B, subsystem=2, mutex=True, section_end=None, size=None, note=b""):
    optional_size = 0xF0 if magic == 0x20B else 0xE0
    dos = bytearray(PE_OFFSET)
    dos[0:2] = b"MZ"
    struct.pack_into("<I", dos, 0x3C, PE_OFFSET)
    characteristics = 0x0102 if magic == 0x10B else 0x0022
    coff = b"PE\0\0" + struct.pack("<HHIIIHH", machine, 1, 0, 0, 0, optional_size, characteristics)
    optional = bytearray(optional_size)
    # Magic, entry point and bases, alignments, versions, image and header
    # sizes, subsystem (at offset 68 in PE32 and PE32+ alike).
    struct.pack_into("<HBBIIIII", optional, 0, magic, 0, 0, 0, FILE_ALIGNMENT, 0, 0x1000, 0x1000)
    struct.pack_into("<II", optional, 32, 0x1000, FILE_ALIGNMENT)
    struct.pack_into("<HHHHHH", optional, 40, 4, 0, 0, 0, 4, 0)
    struct.pack_into("<IIIHH", optional, 56, 0x2000, FILE_ALIGNMENT, 0, subsystem, 0)
    struct.pack_into("<I", optional, optional_size - 16 * 8 - 4, 16)
    raw_size = FILE_ALIGNMENT if section_end is None else section_end - FILE_ALIGNMENT
    section = struct.pack("<8sIIIIIIHHI", b".data", 0x1000, 0x1000, raw_size, FILE_ALIGNMENT, 0, 0, 0, 0, 0xC0000040)
    headers = bytes(dos) + coff + bytes(optional) + section
    data = ((MUTEX_NAME if mutex else b"") + b"\0" + note).ljust(FILE_ALIGNMENT, b"\0")
    image = headers.ljust(FILE_ALIGNMENT, b"\0") + data
    return image if size is None else image.ljust(size, b"\0")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("output")
    parser.add_argument("--machine", type=lambda text: int(text, 0), default=0x14C)
    parser.add_argument("--magic", type=lambda text: int(text, 0), default=0x10B)
    parser.add_argument("--subsystem", type=int, default=2)
    parser.add_argument("--no-mutex", dest="mutex", action="store_false")
    parser.add_argument("--section-end", type=int, help="where the section's raw data ends")
    parser.add_argument("--size", type=int, help="zero bytes up to this size")
    parser.add_argument("--note", default="", help="text in the data, to tell stubs apart")
    parser.add_argument("--record-at", type=int, help="a game record (Quenlith's) at this byte, the file grown to hold it")
    args = parser.parse_args()
    image = stub_image(args.machine, args.magic, args.subsystem, args.mutex, args.section_end, args.size,
                       args.note.encode())
    if args.record_at is not None:
        record = game_record()
        image = image.ljust(args.record_at + len(record), b"\0")
        image = image[:args.record_at] + record + image[args.record_at + len(record):]
    with open(args.output, "wb") as out:
        out.write(image)


if __name__ == "__main__":
    main()
