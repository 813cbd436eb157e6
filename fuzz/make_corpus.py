#!/usr/bin/env python3
"""Writes the small seed corpora of the fuzz targets: make_corpus.py OUTDIR.

OUTDIR/package/        packages as they stand behind the 65536-byte image
OUTDIR/uninstall_list/ flags, names and list bytes (see uninstall_list_fuzzer.cpp)
OUTDIR/install_location/ registry values (see install_location_fuzzer.cpp)
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "helpers"))
from updater_package import (HEADER, LIST_NAME, MAX_ENTRIES, SIGNATURE,  # noqa: E402 (needs the path)
                             digest, package, verification_list)


def with_list(files, corrupt=None):
    records = [(n.lower() if i % 2 else n, digest(d)) for i, (n, d) in enumerate(files)]
    if corrupt is not None:
        name, dig = records[corrupt]
        records[corrupt] = (name, bytes([dig[0] ^ 1]) + dig[1:])
    return [(LIST_NAME, verification_list(records))] + files


def package_seeds():
    files = [(b"data01.pak", b"first archive\n" * 3), (b"Script.PAK", bytes(range(64))),
             (b"readme.txt", b"hello"), (b"empty.dat", b"")]
    sjis = "表.dat".encode("cp932")
    return {
        "full": package(with_list(files)),
        "mismatch": package(with_list(files, corrupt=1)),
        "no_list": package(files),
        "empty": package([]),
        "sjis_name": package(with_list([(sjis, b"\x83\x5c data"), (b"sub\\x.dat", b"x")])),
        "twins": package([(b"twin.dat", b"one"), (b"TWIN.dat", b"two"), (b"twin.dat", b"three")]),
        "list_entry": package(with_list([(b"uninst.lst", b"game.exe\n\0"), (b"a.dat", b"a")])),
        "max_entries": package([(b"f%02d.bin" % i, bytes([i]) * i) for i in range(MAX_ENTRIES)]),
        "too_many": package(files, count=MAX_ENTRIES + 1),
        "cut_table": package(files)[:HEADER.size + 40],
        "header_only": HEADER.pack(SIGNATURE, 0)[:-1],
    }


def list_input(names, content, flags=0, distance=0):
    return (bytes([flags, distance & 0xFF, len(names)]) + b"".join(n + b"\0" for n in names) + content)


def uninstall_list_seeds():
    return {
        "append": list_input([b"z.pak", b"a.pak"], b"game.exe\r\nsave\\01.dat\r\n\0"),
        "present": list_input([b"arc.dat", b"b.dat", b"b.dat"], b"oldarc.dat\n\0"),
        "case": list_input([b"arc.dat"], b"Arc.dat\n\0"),
        "empty_text": list_input([b"x.dat", b""], b"\0"),
        "no_nul": list_input([b"x.dat"], b"a.dat\n"),
        "two_nuls": list_input([b"x.dat"], b"a\0b\n\0"),
        "empty_file": list_input([b"x.dat"], b""),
        "missing": list_input([b"x.dat"], b"", flags=1),
        "near_limit": list_input([b"n.dat"], b"tail\n\0", flags=2, distance=6),
        "at_limit": list_input([b"n.dat"], b"\0", flags=2, distance=0),
        "over_limit": list_input([], b"\0", flags=2, distance=-1),
    }


def install_location_seeds():
    # type index (REG_NONE, REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
    # REG_MULTI_SZ, 6: no value), the caller's fill byte, the value's bytes
    def value(kind, data, fill=0xAA):
        return bytes([kind, fill]) + data
    return {
        "folder": value(1, b"C:\\Games\\Quenlith\0"),
        "empty": value(1, b"\0"),
        "exact": value(1, b"D" * 259 + b"\0"),
        "too_long": value(1, b"D" * 260 + b"\0"),
        "expand": value(2, b"%ProgramFiles%\\Q\0"),
        "no_nul": value(1, b"C:\\Games"),
        "zero_bytes": value(1, b""),
        "dword": value(4, b"\x01\0\0\0"),
        "missing": value(6, b""),
    }


def main():
    out = sys.argv[1]
    for target, seeds in (("package", package_seeds()), ("uninstall_list", uninstall_list_seeds()),
                          ("install_location", install_location_seeds())):
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
