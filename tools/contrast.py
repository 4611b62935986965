#!/usr/bin/env python3
"""Prints contrast ratios measured on a screenshot's pixels (the gallery's PNG files).

    python3 tools/contrast.py SHOT.png X1,Y1 X2,Y2     the ratio of two sampled pixels
    python3 tools/contrast.py SHOT.png --box X,Y,W,H   a text against its box

The box form takes the box's most frequent colour as the background and the pixel that
differs most from it as the text (a text's own colour where its strokes cover whole pixels),
and prints both with their ratio. Ratios are by relative luminance, 1 to 21. The reader needs
nothing beyond Python: 8-bit RGB or RGBA PNG files without interlacing, as Qt writes them.
"""

import struct
import sys
import zlib
from collections import Counter


def read_png(path):
    data = open(path, 'rb').read()
    if data[:8] != b'\x89PNG\r\n\x1a\n':
        raise SystemExit(f'{path}: not a PNG file')
    pos, idat, width = 8, b'', 0
    while pos < len(data):
        length, kind = struct.unpack('>I4s', data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b'IHDR':
            width, height, depth, colour, _, _, interlace = struct.unpack('>IIBBBBB', body)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise SystemExit(f'{path}: only 8-bit RGB/RGBA PNG files without interlacing')
            channels = 3 if colour == 2 else 4
        elif kind == b'IDAT':
            idat += body
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, previous, i = [], bytearray(stride), 0
    for _ in range(height):
        kind, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - channels] if x >= channels else 0
            b = previous[x]
            c = previous[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + a) & 0xFF
            elif kind == 2:
                line[x] = (line[x] + b) & 0xFF
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append([tuple(line[x:x + 3]) for x in range(0, stride, channels)])
        previous = line
    return rows


def luminance(rgb):
    def linear(v):
        v /= 255
        return v / 12.92 if v <= 0.03928 else ((v + 0.055) / 1.055) ** 2.4
    r, g, b = (linear(v) for v in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def ratio(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def hexof(rgb):
    return '#%02X%02X%02X' % rgb


def main(args):
    if len(args) == 3 and args[1] == '--box':
        rows = read_png(args[0])
        x, y, w, h = (int(v) for v in args[2].split(','))
        pixels = [rows[j][i] for j in range(y, y + h) for i in range(x, x + w)]
        back = Counter(pixels).most_common(1)[0][0]
        text = max(pixels, key=lambda p: ratio(p, back))
        print(f'text {hexof(text)} on {hexof(back)}: {ratio(text, back):.2f}')
        return 0
    if len(args) == 3:
        rows = read_png(args[0])
        a, b = ([int(v) for v in s.split(',')] for s in args[1:])
        ca, cb = rows[a[1]][a[0]], rows[b[1]][b[0]]
        print(f'{hexof(ca)} / {hexof(cb)}: {ratio(ca, cb):.2f}')
        return 0
    raise SystemExit(__doc__)


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
