#!/usr/bin/env python3
"""Real input and pictures on an X display, for the scripts that drive the application under
a private Xvfb (no xdotool needed: libX11 and libXtst through ctypes).

    xinput.py window                 prints "X Y WIDTH HEIGHT" of the largest mapped top-level
                                     window (exit 1: none)
    xinput.py click X Y              moves the pointer there and clicks the left button
    xinput.py drag X1 Y1 X2 Y2       presses at (X1, Y1), moves in steps to (X2, Y2), releases
    xinput.py key KEYSYM [MOD ...]   presses and releases a key (X keysym names: a, Escape),
                                     MODs (Control_L, Shift_L) held around it
    xinput.py pixel X Y              prints the colour there as RRGGBB
    xinput.py digest X Y W H         prints a digest of that part of the screen
    xinput.py shot FILE.png          writes the screen as a PNG file

The display is the one DISPLAY names.
"""
import ctypes
import ctypes.util
import hashlib
import struct
import sys
import time
import zlib

x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")

Window = ctypes.c_ulong
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = Window
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                           ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
x11.XFree.argtypes = [ctypes.c_void_p]
x11.XStringToKeysym.restype = ctypes.c_ulong
x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
x11.XKeysymToKeycode.restype = ctypes.c_ubyte
x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                      ctypes.c_ulong]
xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", Window), ("c_class", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int), ("red_mask", ctypes.c_ulong),
                ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong)]


x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(XWindowAttributes)]
x11.XGetImage.restype = ctypes.POINTER(XImage)
x11.XGetImage.argtypes = [ctypes.c_void_p, Window, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                          ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]

ZPIXMAP = 2
ALL_PLANES = 0xFFFFFFFF
IS_VIEWABLE = 2


def open_display():
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("xinput.py: cannot open the display that DISPLAY names")
    return display


def top_windows(display):
    root = x11.XDefaultRootWindow(display)
    root_ret, parent = Window(), Window()
    children = ctypes.POINTER(Window)()
    n = ctypes.c_uint()
    x11.XQueryTree(display, root, ctypes.byref(root_ret), ctypes.byref(parent),
                   ctypes.byref(children), ctypes.byref(n))
    out = []
    for i in range(n.value):
        w = children[i]
        attrs = XWindowAttributes()
        x11.XGetWindowAttributes(display, w, ctypes.byref(attrs))
        out.append((attrs.map_state, attrs.x, attrs.y, attrs.width, attrs.height))
    if children:
        x11.XFree(children)
    return out


def window(display):
    shown = [w for w in top_windows(display) if w[0] == IS_VIEWABLE]
    if not shown:
        return 1
    best = max(shown, key=lambda w: w[3] * w[4])
    print(*best[1:])
    return 0


def move(display, x, y):
    xtst.XTestFakeMotionEvent(display, -1, x, y, 0)
    x11.XSync(display, 0)
    time.sleep(0.05)


def button(display, down):
    xtst.XTestFakeButtonEvent(display, 1, 1 if down else 0, 0)
    x11.XSync(display, 0)
    time.sleep(0.05)


def key(display, names):
    codes = []
    for name in names:
        code = x11.XKeysymToKeycode(display, x11.XStringToKeysym(name.encode()))
        if code == 0:
            sys.exit(f"xinput.py: no key for {name}")
        codes.append(code)
    *mods, main = codes
    for code in mods:
        xtst.XTestFakeKeyEvent(display, code, 1, 0)
    xtst.XTestFakeKeyEvent(display, main, 1, 0)
    xtst.XTestFakeKeyEvent(display, main, 0, 0)
    for code in reversed(mods):
        xtst.XTestFakeKeyEvent(display, code, 0, 0)
    x11.XSync(display, 0)


def png(path, width, height, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 6)))
        f.write(chunk(b"IEND", b""))


def screen(display, x=0, y=0, width=None, height=None):
    """The screen's pixels in (x, y, width, height) as (width, height, bytes per line, BGRX)."""
    root = x11.XDefaultRootWindow(display)
    attrs = XWindowAttributes()
    x11.XGetWindowAttributes(display, root, ctypes.byref(attrs))
    width = attrs.width if width is None else width
    height = attrs.height if height is None else height
    image = x11.XGetImage(display, root, x, y, width, height, ALL_PLANES, ZPIXMAP)
    if not image:
        sys.exit("xinput.py: the screen could not be read")
    im = image.contents
    if im.bits_per_pixel != 32:
        sys.exit(f"xinput.py: {im.bits_per_pixel} bits per pixel are not handled")
    data = ctypes.string_at(im.data, im.bytes_per_line * im.height)
    out = (im.width, im.height, im.bytes_per_line, data)
    x11.XFree(im.data)
    x11.XFree(image)
    return out


def pixel(display, x, y):
    data = screen(display, x, y, 1, 1)[3]
    print(f"{data[2]:02x}{data[1]:02x}{data[0]:02x}")
    return 0


def digest(display, x, y, width, height):
    print(hashlib.sha1(screen(display, x, y, width, height)[3]).hexdigest())
    return 0


def shot(display, path):
    width, height, stride, data = screen(display)
    rows = []
    for y in range(height):
        line = data[y * stride:y * stride + width * 4]
        rgb = bytearray(width * 3)
        rgb[0::3] = line[2::4]  # BGRX, least significant byte first
        rgb[1::3] = line[1::4]
        rgb[2::3] = line[0::4]
        rows.append(bytes(rgb))
    png(path, width, height, rows)
    return 0


def main(argv):
    if len(argv) < 2:
        sys.exit(__doc__)
    display = open_display()
    command, args = argv[1], argv[2:]
    if command == "window" and not args:
        return window(display)
    if command == "click" and len(args) == 2:
        move(display, int(args[0]), int(args[1]))
        button(display, True)
        button(display, False)
        return 0
    if command == "drag" and len(args) == 4:
        x1, y1, x2, y2 = map(int, args)
        move(display, x1, y1)
        button(display, True)
        steps = 12
        for i in range(1, steps + 1):
            move(display, x1 + (x2 - x1) * i // steps, y1 + (y2 - y1) * i // steps)
        button(display, False)
        return 0
    if command == "key" and len(args) >= 1:
        key(display, args[1:] + args[:1])
        return 0
    if command == "pixel" and len(args) == 2:
        return pixel(display, int(args[0]), int(args[1]))
    if command == "digest" and len(args) == 4:
        return digest(display, *map(int, args))
    if command == "shot" and len(args) == 1:
        return shot(display, args[0])
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
