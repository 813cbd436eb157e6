#!/usr/bin/env python3
"""Writes a small .ico for the resource editor's tests: stripes of a colour
that changes with the image, so that every image's bytes differ.

  make_test_icon.py [--private HEX] OUT.ico SPEC...
SPEC is WIDTHxHEIGHT for a 32-bit bitmap image, or pngWIDTHxHEIGHT for a
PNG-compressed one (256 is written as 0 in the directory, as Windows does).
--private puts the bytes HEX gives in a private chunk ("quNl", which every
PNG reader skips) of each PNG image: any bytes a publisher's icon may carry.
"""
import struct
import sys
import zlib


def pixels(width, height, seed):
    """Rows of opaque BGRA pixels, top down."""
    rows = []
    for y in range(height):
        shade = (seed * 37 + y // 8 * 11) % 256
        rows.append(bytes(v for x in range(width) for v in (shade, 255 - shade, (x // 8 * 29 + seed) % 256, 255)))
    return rows


def bitmap(width, height, seed):
    # BITMAPINFOHEADER, twice the height for the colour and the mask, then
    # the BGRA rows bottom up and the 1-bit mask, each row to 4 bytes.
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    colour = b"".join(reversed(pixels(width, height, seed)))
    mask_row = ((width + 31) // 32) * 4
    return header + colour + bytes(mask_row * height)


def png(width, height, seed, private=b""):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    # PNG wants RGBA: the rows' BGRA with red and blue swapped.
    rgba = (bytes(row[i + k] for i in range(0, len(row), 4) for k in (2, 1, 0, 3)) for row in pixels(width, height, seed))
    raw = b"".join(b"\0" + row for row in rgba)
    ihdr = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    extra = chunk(b"quNl", private) if private else b""
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + extra + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def main():
    args = sys.argv[1:]
    private = b""
    if args[0] == "--private":
        private, args = bytes.fromhex(args[1]), args[2:]
    out, specs = args[0], args[1:]
    images = []
    for seed, spec in enumerate(specs):
        compressed = spec.startswith("png")
        width, height = (int(n) for n in spec.removeprefix("png").split("x"))
        data = png(width, height, seed, private) if compressed else bitmap(width, height, seed)
        images.append((width % 256, height % 256, data))
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for width, height, data in images:
        directory += struct.pack("<BBBBHHII", width, height, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(directory + b"".join(data for _, _, data in images))


if __name__ == "__main__":
    main()
