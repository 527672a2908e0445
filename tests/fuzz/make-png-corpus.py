#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the PNG reader's seed corpus: tiny valid files of every colour type and bit depth,
interlaced ones, transparency in each form, and damaged files. Each file is named by the
SHA-1 of its bytes, as libFuzzer names the inputs it adds.
usage: make-png-corpus.py DIR"""
import hashlib
import os
import struct
import sys
import zlib

SIGNATURE = b"\x89PNG\r\n\x1a\n"
CHANNELS = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def ihdr(width, height, depth, colour, interlace=0):
    return chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, interlace))


def sample(x, y, c, depth, colour, palette_size):
    top = palette_size - 1 if colour == 3 else (1 << depth) - 1
    return (x * 7 + y * 13 + c * 5) % (top + 1)


def row_bytes(width, y, depth, colour, palette_size, xs):
    # Every filter type in turn (the bytes are the filtered ones), palettes unfiltered.
    bits, used, out = 0, 0, bytearray([0 if colour == 3 else y % 5])
    for x in xs:
        for c in range(CHANNELS[colour]):
            v = sample(x, y, c, depth, colour, palette_size)
            if depth == 16:
                out += struct.pack(">H", v)
            elif depth == 8:
                out.append(v)
            else:
                bits, used = (bits << depth) | v, used + depth
                if used == 8:
                    out.append(bits)
                    bits, used = 0, 0
    if used:
        out.append(bits << (8 - used))
    return bytes(out)


def image_data(width, height, depth, colour, palette_size, interlace):
    raw = b""
    if not interlace:
        for y in range(height):
            raw += row_bytes(width, y, depth, colour, palette_size, range(width))
        return raw
    passes = [(0, 0, 8, 8), (4, 0, 8, 8), (0, 4, 4, 8), (2, 0, 4, 4), (0, 2, 2, 4),
              (1, 0, 2, 2), (0, 1, 1, 2)]
    for x0, y0, dx, dy in passes:
        if x0 >= width:
            continue
        for y in range(y0, height, dy):
            raw += row_bytes(width, y, depth, colour, palette_size, range(x0, width, dx))
    return raw


def png(width, height, depth, colour, interlace=0, trns=None, palette_size=0):
    out = SIGNATURE + ihdr(width, height, depth, colour, interlace)
    if colour == 3:
        entries = (bytes((i * 40 % 256, 255 - i, i * 9 % 256)) for i in range(palette_size))
        out += chunk(b"PLTE", b"".join(entries))
    if trns is not None:
        out += chunk(b"tRNS", trns)
    raw = image_data(width, height, depth, colour, palette_size, interlace)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def corpus():
    files = []
    for colour, depths in ((0, (1, 2, 4, 8, 16)), (2, (8, 16)), (3, (1, 2, 4, 8)),
                           (4, (8, 16)), (6, (8, 16))):
        for depth in depths:
            size = min(1 << depth, 6) if colour == 3 else 0
            files.append(png(5, 3, depth, colour, palette_size=size))
            files.append(png(9, 9, depth, colour, interlace=1, palette_size=size))
    files.append(png(4, 2, 4, 3, trns=b"\xff\x00", palette_size=5))  # one clear entry
    files.append(png(4, 2, 4, 3, trns=b"\x80\x00\x40", palette_size=5))  # partly clear
    files.append(png(4, 2, 2, 0, trns=b"\x00\x01"))  # a clear grey
    files.append(png(4, 2, 8, 2, trns=b"\x00\x00\x00\x07\x00\x0e"))  # a clear colour
    good = png(6, 4, 8, 2)
    files.append(good[:40])  # cut in the pixel data's chunk header
    files.append(good[:-20])  # cut inside the pixel data
    files.append(good[:29] + b"\x00" + good[30:])  # header CRC
    files.append(SIGNATURE + ihdr(2, 2, 3, 0) + good[33:])  # grey of depth 3
    files.append(SIGNATURE + ihdr(0, 2, 8, 2) + good[33:])  # no width
    files.append(SIGNATURE + ihdr(60000, 60000, 8, 2) + good[33:])  # beyond the fuzz limits
    files.append(SIGNATURE + ihdr(2, 2, 8, 3) + good[33:])  # palette without PLTE
    files.append(SIGNATURE + ihdr(4, 4, 8, 2) + chunk(b"IDAT", b"not zlib") + chunk(b"IEND", b""))
    files.append(SIGNATURE + ihdr(40, 40, 8, 2) + chunk(b"IDAT", zlib.compress(b"\0" * 50)) +
                 chunk(b"IEND", b""))  # too little pixel data
    return files


def main():
    target = sys.argv[1]
    os.makedirs(target, exist_ok=True)
    for data in corpus():
        with open(os.path.join(target, hashlib.sha1(data).hexdigest()), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
