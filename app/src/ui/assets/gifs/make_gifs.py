#!/usr/bin/env python3
"""Draws the preview animations of the advanced-key, performance and settings panels (our own
placeholders: a key cap pressed and released beside its travel bar) as small looping GIFs.
Run from this folder: python3 make_gifs.py"""
import struct

W = H = 128
FRAMES = 12
DELAY_CS = 8  # per frame, in hundredths of a second

PALETTE = [
    (0xEA, 0xF3, 0xFF),  # 0 background
    (0xFF, 0xFF, 0xFF),  # 1 key cap
    (0x1E, 0x1E, 0x1E),  # 2 outline
    (0xC4, 0xD8, 0xEE),  # 3 travel track
    (0x00, 0x80, 0xFF),  # 4 accent (per animation below)
    (0x85, 0xA3, 0xBB),  # 5 shadow
    (0x00, 0x00, 0x00),
    (0x00, 0x00, 0x00),
]

ACCENTS = {
    "dynamic_keystroke": (0x00, 0x80, 0xFF),
    "mod_tap": (0x1A, 0xD5, 0x98),
    "quick_tap": (0xFF, 0x8A, 0x00),
    "toggle_key": (0xA8, 0x5C, 0xFF),
    "ultra_shot": (0xFF, 0x4D, 0x6D),
    "rapid_trigger": (0x00, 0xB8, 0xD4),
    "actuation_point": (0x43, 0xA6, 0xFF),
    "multisampling": (0x2E, 0x7D, 0x32),
    "gamepad_enable_keyboard_keys": (0x5C, 0x6B, 0xC0),
    "gamepad_mapping_override": (0xEF, 0x6C, 0x00),
    "snappy_joystick": (0x00, 0x96, 0x88),
}


def frame(t, keys):
    """t from 0 to 1 and back: the press depth."""
    px = [[0] * W for _ in range(H)]

    def rect(x0, y0, x1, y1, c):
        for y in range(max(0, y0), min(H, y1)):
            row = px[y]
            for x in range(max(0, x0), min(W, x1)):
                row[x] = c

    depth = int(round(t * 14))
    width = 46 if keys == 1 else 34
    gap = 8
    total = keys * width + (keys - 1) * gap
    left = (100 - total) // 2 + 4
    for k in range(keys):
        x0 = left + k * (width + gap)
        d = depth if (keys == 1 or k == 0) else 14 - depth
        rect(x0 - 6, 92, x0 + width + 6, 100, 5)  # switch plate
        mid = x0 + width // 2
        rect(mid - 4, 70 + d, mid + 4, 92, 5)  # stem
        rect(x0, 40 + d, x0 + width, 40 + d + 30, 2)
        rect(x0 + 2, 42 + d, x0 + width - 2, 40 + d + 28, 1)
        rect(x0 + 8, 46 + d, x0 + width - 8, 50 + d, 4)  # legend
    # The travel bar: track and the part pressed.
    rect(108, 24, 116, 104, 3)
    rect(108, 24, 116, 24 + int(round(t * 80)), 4)
    return [c for row in px for c in row]


def lzw(indices, min_code=3):
    clear, end = 1 << min_code, (1 << min_code) + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code, size = end + 1, min_code + 1
    out, bits, nbits = bytearray(), 0, 0

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    w = b""
    for i in indices:
        wc = w + bytes([i])
        if wc in table:
            w = wc
            continue
        emit(table[w])
        if next_code < 4096:
            table[wc] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table = {bytes([j]): j for j in range(clear)}
            next_code, size = end + 1, min_code + 1
        w = bytes([i])
    if w:
        emit(table[w])
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def gif(name, keys):
    palette = list(PALETTE)
    palette[4] = ACCENTS[name]
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", W, H, 0xF2, 0, 0)  # global table of 8 colours
    for c in palette:
        data += bytes(c)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for f in range(FRAMES):
        phase = f / (FRAMES / 2)
        t = phase if phase <= 1 else 2 - phase
        data += b"\x21\xF9\x04\x00" + struct.pack("<H", DELAY_CS) + b"\x00\x00"
        data += b"\x2C" + struct.pack("<HHHHB", 0, 0, W, H, 0)
        data += b"\x03"
        body = lzw(frame(t, keys))
        for i in range(0, len(body), 255):
            chunk = body[i:i + 255]
            data += bytes([len(chunk)]) + chunk
        data += b"\x00"
    data += b"\x3B"
    with open(name + ".gif", "wb") as f:
        f.write(data)


for name in ACCENTS:
    gif(name, 2 if name == "quick_tap" else 1)
