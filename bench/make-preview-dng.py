# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes a linear DNG (16-bit RGB, no mosaic) whose second directory holds a JPEG preview, as
cameras embed one: make-preview-dng.py MAIN.rgb WIDTH HEIGHT PREVIEW.jpg PW PH OUT.dng, where
MAIN.rgb is the picture as 16-bit little-endian RGB samples (convert -depth 16 -endian LSB)."""
import struct
import sys

rgb_path, w, h, jpg_path, pw, ph, out = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), \
    sys.argv[4], int(sys.argv[5]), int(sys.argv[6]), sys.argv[7]
raw = open(rgb_path, 'rb').read()
jpg = open(jpg_path, 'rb').read()
assert len(raw) == w * h * 6
SHORT, LONG, ASCII, BYTE, RATIONAL, SRATIONAL = 3, 4, 2, 1, 5, 10
def shorts(*v): return struct.pack('<%dH' % len(v), *v)
def long_(v): return struct.pack('<I', v)
def rationals(*n): return b''.join(struct.pack('<Ii', x, 1) for x in n)
main = [(254, LONG, 1, long_(0)), (256, LONG, 1, long_(w)), (257, LONG, 1, long_(h)),
        (258, SHORT, 3, shorts(16, 16, 16)), (259, SHORT, 1, shorts(1)),
        (262, SHORT, 1, shorts(34892)), (271, ASCII, 5, b'Test\0'), (272, ASCII, 4, b'Cam\0'),
        (274, SHORT, 1, shorts(1)), (277, SHORT, 1, shorts(3)), (278, LONG, 1, long_(h)),
        (284, SHORT, 1, shorts(1)), (50706, BYTE, 4, b'\x01\x04\0\0'),
        (50708, ASCII, 9, b'Test Cam\0'), (50721, SRATIONAL, 9, rationals(1, 0, 0, 0, 1, 0, 0, 0, 1)),
        (50728, RATIONAL, 3, rationals(1, 1, 1)), (50778, SHORT, 1, shorts(21))]
preview = [(254, LONG, 1, long_(1)), (256, LONG, 1, long_(pw)), (257, LONG, 1, long_(ph)),
           (258, SHORT, 3, shorts(8, 8, 8)), (259, SHORT, 1, shorts(7)),
           (262, SHORT, 1, shorts(6)), (277, SHORT, 1, shorts(3)), (278, LONG, 1, long_(ph))]
ifds, strips = [main, preview], [raw, jpg]
ifd_bytes = sum(2 + 12 * (len(i) + 2) + 4 for i in ifds)
data_at = 8 + ifd_bytes
strip_at = data_at + sum(len(e[3]) + (len(e[3]) & 1) for i in ifds for e in i if len(e[3]) > 4)
out_b, area = bytearray(b'II*\0' + long_(8)), bytearray()
for n, ifd in enumerate(ifds):
    ifd = ifd + [(273, LONG, 1, long_(strip_at)), (279, LONG, 1, long_(len(strips[n])))]
    strip_at += len(strips[n])
    ifd.sort(key=lambda e: e[0])
    out_b += struct.pack('<H', len(ifd))
    for tag, typ, count, value in ifd:
        out_b += struct.pack('<HHI', tag, typ, count)
        if len(value) <= 4:
            out_b += value + b'\0' * (4 - len(value))
        else:
            out_b += long_(data_at + len(area))
            area += value
            if len(area) & 1: area += b'\0'
    out_b += long_(0 if n + 1 == len(ifds) else len(out_b) + 4)
with open(out, 'wb') as f:
    f.write(out_b + area)
    for s in strips: f.write(s)
