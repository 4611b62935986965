#!/usr/bin/env python3
"""Draws the help previews: the looping animations that the help bubbles play beside their
texts. Each one shows what its option does, with the application's own colours:

  actuation_point            a key reports its press once it passes the actuation point
  rapid_trigger              it releases as soon as it rises a little, and presses again as
                             soon as it goes down a little, wherever it is in its travel
  dynamic_keystroke          four actions at four stages of one press
  mod_tap                    a tap sends one action, a hold the other
  quick_tap                  of two opposite keys held together the last one pressed counts
  toggle_key                 one tap locks the key down, the next one frees it
  ultra_shot                 holding the key sends press and release again and again
  multisampling              few samples answer fast, many samples measure steadily
  gamepad_*                  the three options of the gamepad layer
  zentor|tavrin ...          the light bar's background modes, profile and status presets and
                             effects, in the standard and in the Tavrin colours

Frames are drawn at twice their size and scaled down, all frames of one preview share one
small palette, and the GIF writer keeps only what changes from frame to frame, so the files
stay small. Words are left out (the bubbles' texts say them in the user's language); only key
legends, digits and the presets' own names appear.

Needs Pillow (Debian: python3-pil, installed by tools/install-deps.sh) and the League Spartan
font (fonts-league-spartan). Run from anywhere: python3 make_gifs.py [NAME...]
"""
import math
import os
import random
import struct
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/opentype/league-spartan"
SS = 2  # drawn at this multiple of the final size

# --- colours (the screens' own)
BG = (246, 249, 253)
PANEL = (255, 255, 255)
GRID = (222, 230, 240)
TRACK = (205, 218, 233)
INK = (38, 46, 58)
GREY = (133, 163, 187)
LIGHT_GREY = (196, 196, 196)
ACCENT = (0, 128, 255)
RELEASE = (255, 62, 0)
RANGE = (151, 71, 255)
GREEN = (0, 200, 83)
DKS = (0, 128, 255)
MOD_TAP = (255, 62, 0)
QUICK_TAP = (26, 213, 152)
TOGGLE = (58, 54, 219)
ULTRA = (255, 165, 0)
WHITE = (255, 255, 255)
NAMED = [(20, 20, 22), BG, PANEL, GRID, TRACK, INK, GREY, LIGHT_GREY, ACCENT, RELEASE, RANGE, GREEN, MOD_TAP,
         QUICK_TAP, TOGGLE, ULTRA, WHITE]

TRAVEL = 4.0  # mm, a key's full travel


def font(size, bold=True):
    name = "LeagueSpartan-Bold.otf" if bold else "LeagueSpartan-Regular.otf"
    return ImageFont.truetype(os.path.join(FONT_DIR, name), int(size * SS))


def mix(a, b, k):
    k = max(0.0, min(1.0, k))
    return tuple(int(round(a[i] + (b[i] - a[i]) * k)) for i in range(3))


def hue(h, s=1.0, v=1.0):
    h = (h % 360) / 60.0
    i = int(h)
    f = h - i
    p, q, t = v * (1 - s), v * (1 - s * f), v * (1 - s * (1 - f))
    r, g, b = [(v, t, p), (q, v, p), (p, v, t), (p, q, v), (t, p, v), (v, p, q)][i % 6]
    return (int(r * 255), int(g * 255), int(b * 255))


def ease(k):
    k = max(0.0, min(1.0, k))
    return k * k * (3 - 2 * k)


def keyframes(points, t):
    """A value along (time, value) points, eased between them, held after the last."""
    if t <= points[0][0]:
        return points[0][1]
    for (t0, v0), (t1, v1) in zip(points, points[1:]):
        if t <= t1:
            return v0 + (v1 - v0) * ease((t - t0) / (t1 - t0)) if t1 > t0 else v1
    return points[-1][1]


class Canvas:
    """One frame, drawn in final-size coordinates on a canvas SS times larger."""

    def __init__(self, w, h, bg=BG):
        self.w, self.h = w, h
        self.img = Image.new("RGB", (w * SS, h * SS), bg)
        self.d = ImageDraw.Draw(self.img)

    @staticmethod
    def _s(v):
        return int(round(v * SS))

    def box(self, x0, y0, x1, y1, fill=None, outline=None, width=1, radius=0):
        xy = [self._s(x0), self._s(y0), self._s(x1), self._s(y1)]
        if xy[2] <= xy[0] or xy[3] <= xy[1]:
            return
        self.d.rounded_rectangle(xy, radius=self._s(radius), fill=fill, outline=outline,
                                 width=self._s(width) if outline else 0)

    def circle(self, cx, cy, r, fill=None, outline=None, width=1):
        self.d.ellipse([self._s(cx - r), self._s(cy - r), self._s(cx + r), self._s(cy + r)],
                       fill=fill, outline=outline, width=self._s(width) if outline else 0)

    def line(self, pts, fill, width=1):
        self.d.line([(self._s(x), self._s(y)) for x, y in pts], fill=fill, width=self._s(width),
                    joint="curve")

    def dashed(self, x0, y, x1, fill, width=1, dash=5, gap=4):
        x = x0
        while x < x1:
            self.line([(x, y), (min(x + dash, x1), y)], fill, width)
            x += dash + gap

    def poly(self, pts, fill):
        self.d.polygon([(self._s(x), self._s(y)) for x, y in pts], fill=fill)

    def text(self, x, y, s, size, fill, anchor="mm", bold=True):
        self.d.text((self._s(x), self._s(y)), s, font=font(size, bold), fill=fill, anchor=anchor)

    def final(self):
        return self.img.resize((self.w, self.h), Image.LANCZOS)


def lzw(indices, min_code):
    """GIF's variable-length LZW over palette indices."""
    clear, end = 1 << min_code, (1 << min_code) + 1
    out = bytearray()
    bits = nbits = 0
    size = min_code + 1
    table, next_code = {}, end + 1

    def emit(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += size
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    emit(clear)
    prefix = indices[0]
    for px in indices[1:]:
        key = (prefix << 8) | px
        code = table.get(key)
        if code is not None:
            prefix = code
            continue
        emit(prefix)
        if next_code < 4096:
            table[key] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear)
            table, next_code, size = {}, end + 1, min_code + 1
        prefix = px
    emit(prefix)
    emit(end)
    if nbits:
        out.append(bits & 0xFF)
    return bytes(out)


def save(name, frames, delay_ms, colours=40):
    """Writes the frames as one looping GIF over a palette shared by all frames. After the
    first frame each one holds only the box that changed, its unchanged pixels transparent,
    and a frame that changes nothing lengthens the one before."""
    colours = min(colours, 255)
    step = max(1, len(frames) // 6)
    sample = frames[::step]
    strip = Image.new("RGB", (frames[0].width, frames[0].height * len(sample)))
    for i, f in enumerate(sample):
        strip.paste(f, (0, i * f.height))
    # The named colours first, so that a small mark keeps its colour; the rest for the edges
    # and glows in between.
    # A colour counts as present when some pixel is close to it (thin lines are never
    # exactly their colour once scaled down).
    counts = {}
    for f in frames:
        for n, c in f.getcolors(1 << 24):
            counts[c] = max(counts.get(c, 0), n)
    seen = [c for c, n in counts.items() if n >= 8]
    near = lambda c: any(sum(abs(a - b) for a, b in zip(c, p)) <= 30 for p in seen)
    named = NAMED + PROFILE_COLOURS + [STATUS_COLOUR, LED_OFF, EFFECT_COLOUR, CYAN] + [
        v for sc in SCHEMES for v in (sc.body, sc.body_edge, sc.key, sc.accent, sc.bg)]
    base = list(dict.fromkeys(c for c in named if near(c)))
    rest = strip.quantize(colors=max(2, colours - len(base)), method=Image.Quantize.MEDIANCUT,
                          dither=Image.Dither.NONE).getpalette()[:3 * max(2, colours - len(base))]
    entries = [v for c in base for v in c] + rest
    palette = Image.new("P", (1, 1))
    palette.putpalette(entries + entries[:3] * (256 - len(entries) // 3))
    indexed = [f.quantize(palette=palette, dither=Image.Dither.NONE) for f in frames]
    used = max(max(im.tobytes()) for im in indexed) + 1
    clear = used  # the transparent index
    bits = max(2, (clear).bit_length())
    rgb = palette.getpalette()[:3 * used]
    rgb += [0] * (3 * (1 << bits) - len(rgb))
    w, h = frames[0].size
    shown = []  # (left, top, width, height, indices, delay)
    previous = None
    for im in indexed:
        if previous is None:
            shown.append([0, 0, w, h, im.tobytes(), delay_ms])
            previous = im
            continue
        a = Image.frombytes("L", (w, h), previous.tobytes())
        b = Image.frombytes("L", (w, h), im.tobytes())
        box = ImageChops.difference(a, b).getbbox()
        if box is None:
            shown[-1][5] += delay_ms
            continue
        old = previous.crop(box).tobytes()
        new = im.crop(box).tobytes()
        masked = bytes(n if n != o else clear for n, o in zip(new, old))
        shown.append([box[0], box[1], box[2] - box[0], box[3] - box[1], masked, delay_ms])
        previous = im
    data = bytearray(b"GIF89a")
    data += struct.pack("<HHBBB", w, h, 0xF0 | (bits - 1), 0, 0)
    data += bytes(rgb)
    data += b"\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"  # loop for ever
    for left, top, fw, fh, pixels, delay in shown:
        # Keep what is there (disposal 1) and let the transparent index show it.
        data += b"\x21\xF9\x04\x05" + struct.pack("<HB", int(round(delay / 10)), clear) + b"\x00"
        data += b"\x2C" + struct.pack("<HHHHB", left, top, fw, fh, 0)
        data += bytes([bits])
        body = lzw(pixels, bits)
        for i in range(0, len(body), 255):
            chunk = body[i:i + 255]
            data += bytes([len(chunk)]) + chunk
        data += b"\x00"
    data += b"\x3B"
    path = os.path.join(HERE, name + ".gif")
    with open(path, "wb") as f:
        f.write(data)
    print("%-34s %3d frames %6d bytes" % (name + ".gif", len(shown), len(data)))


def animate(name, size, seconds, draw, delay_ms=80, colours=32, start=0.0):
    """The frames of one loop; with start, the loop begins that far into it (the first frame,
    which a bubble shows as it opens, is then that moment)."""
    count = int(round(seconds * 1000 / delay_ms))
    first = int(round(start * 1000 / delay_ms))
    frames = []
    for i in range(count):
        c = Canvas(*size)
        draw(c, ((first + i) % count) * delay_ms / 1000.0)
        frames.append(c.final())
    save(name, frames, delay_ms, colours)


# --- parts shared by the key previews

def key_side(c, x, y, depth, legend, colour=ACCENT, lit=False):
    """A key seen from the front: housing, stem and a cap that sinks with the depth (mm)."""
    travel = depth / TRAVEL * 22
    c.box(x - 6, y + 58, x + 62, y + 70, fill=TRACK, radius=3)  # plate
    c.box(x + 10, y + 44, x + 46, y + 60, fill=GREY, radius=3)  # housing
    c.box(x + 23, y + 30 + travel, x + 33, y + 46, fill=INK)  # stem
    cap = mix(PANEL, colour, 0.18) if lit else PANEL
    c.poly([(x, y + 12 + travel), (x + 56, y + 12 + travel), (x + 60, y + 34 + travel),
            (x - 4, y + 34 + travel)], fill=INK)
    c.poly([(x + 2, y + 13.5 + travel), (x + 54, y + 13.5 + travel), (x + 57.5, y + 32.5 + travel),
            (x - 1.5, y + 32.5 + travel)], fill=cap)
    c.box(x + 4, y + travel, x + 52, y + 14 + travel, fill=INK, radius=4)
    c.box(x + 5.5, y + 1.5 + travel, x + 50.5, y + 12.5 + travel, fill=cap, radius=3)
    c.text(x + 28, y + 23 + travel, legend, 12, colour if lit else INK)


def key_top(c, x, y, s, legend, pressed, colour=ACCENT, legend_size=None):
    """A key seen from above: pressed it sinks and takes the colour."""
    d = 3 if pressed else 0
    c.box(x, y + 4, x + s, y + s + 4, fill=mix(INK, BG, 0.55), radius=8)
    c.box(x, y + d, x + s, y + s + d, fill=colour if pressed else PANEL, outline=INK, width=1.5,
          radius=8)
    c.text(x + s / 2, y + s / 2 + d, legend, legend_size or s * 0.42, WHITE if pressed else INK)


def lamp(c, cx, cy, on, colour, r=10):
    if on:
        c.circle(cx, cy, r * 1.6, fill=mix(colour, BG, 0.75))
    c.circle(cx, cy, r, fill=colour if on else PANEL, outline=colour if on else LIGHT_GREY, width=2)


def switch_pill(c, x, y, on, colour=ACCENT):
    """An on/off switch, 44 x 24, its knob right when on."""
    c.box(x, y, x + 44, y + 24, fill=colour if on else LIGHT_GREY, radius=12)
    c.circle(x + (32 if on else 12), y + 12, 8.5, fill=WHITE)


class Plot:
    """Key depth over time: 0 mm at the top, the full travel at the bottom."""

    def __init__(self, x0, y0, x1, y1, seconds):
        self.x0, self.y0, self.x1, self.y1, self.seconds = x0, y0, x1, y1, seconds

    def x(self, t):
        return self.x0 + (self.x1 - self.x0) * t / self.seconds

    def y(self, depth):
        return self.y0 + (self.y1 - self.y0) * depth / TRAVEL

    def frame(self, c):
        c.box(self.x0, self.y0, self.x1, self.y1, fill=PANEL, radius=4)
        for mm in (1, 2, 3):
            c.line([(self.x0, self.y(mm)), (self.x1, self.y(mm))], GRID, 1)
        c.box(self.x0, self.y0, self.x1, self.y1, outline=TRACK, width=1, radius=4)

    def curve(self, c, f, t, colour=INK, width=2):
        pts = []
        steps = max(2, int(t / self.seconds * 120))
        for i in range(steps + 1):
            tt = t * i / steps
            pts.append((self.x(tt), self.y(f(tt))))
        c.line(pts, colour, width)
        c.circle(pts[-1][0], pts[-1][1], 3, fill=colour)

    def level(self, c, depth, colour, label=None):
        y = self.y(depth)
        c.dashed(self.x0 + 2, y, self.x1 - 2, colour, 1.5)
        if label:
            c.box(self.x1 - 26, y - 8, self.x1 - 2, y + 8, fill=colour, radius=4)
            c.text(self.x1 - 14, y + 0.5, label, 9, WHITE)


def strip(c, x0, x1, y, seconds, segments, t, colour, height=10):
    """An output lane: the spans (start, end) in which the output is on, drawn up to t."""
    c.box(x0, y, x1, y + height, fill=GRID, radius=height / 2)
    for s, e in segments:
        if s >= t:
            continue
        xa = x0 + (x1 - x0) * s / seconds
        xb = x0 + (x1 - x0) * min(e, t) / seconds
        c.box(xa, y, max(xb, xa + height * 0.6), y + height, fill=colour, radius=height / 2)


def simulate(f, seconds, step=0.002, **rules):
    """The key's output over time for a depth function: the spans in which it is pressed and
    the events (time, depth, 'press' or 'release'). With rt, the rapid-trigger rule."""
    ap = rules["ap"]
    rt = rules.get("rt")
    on, peak, trough = False, 0.0, 0.0
    spans, events, start = [], [], 0.0
    t = 0.0
    while t <= seconds:
        a = ap(t) if callable(ap) else ap
        d = f(t)
        if on:
            peak = max(peak, d)
            if d < a or (rt and peak - d >= rt):
                on, trough = False, d
                spans.append((start, t))
                events.append((t, d, "release"))
        else:
            trough = min(trough, d)
            if d >= a and (not rt or d - trough >= rt or trough < a):
                on, peak, start = True, d, t
                events.append((t, d, "press"))
        t += step
    if on:
        spans.append((start, seconds))
    return spans, events


def marker(c, x, y, kind):
    """Where the key pressed (a point down onto the curve) or released (a point up to it), in
    ink: the pages of the two frames give press and release opposite colours."""
    if kind == "press":
        c.poly([(x - 5, y - 9), (x + 5, y - 9), (x, y - 2)], fill=INK)
    else:
        c.poly([(x - 5, y + 9), (x + 5, y + 9), (x, y + 2)], fill=INK)


# --- the key previews (256 x 256)

SQUARE = (256, 256)


def travel_preview(name, seconds, f, ap, rt=None):
    """A key pressed along f (mm over seconds) beside the plot of its travel: the actuation
    point (a number or a function of time), the presses and releases, and the output lane; the
    cap takes the colour while the key is on. With rt, the rapid-trigger rule and, while
    pressed, the point it releases at. The loop opens on the whole trace at its end, the key
    back at rest, so that the first frame already tells the story."""
    level = ap if callable(ap) else (lambda t: ap)
    spans, events = simulate(f, seconds, ap=ap, rt=rt)
    plot = Plot(92, 40, 244, 196, seconds)

    def draw(c, t):
        on = any(s <= t < e for s, e in spans)
        key_side(c, 12, 92, f(t), "A", lit=on)
        plot.frame(c)
        plot.level(c, level(t), ACCENT, "%.1f" % level(t))
        # While pressed, the point it releases at follows the deepest point reached.
        if rt and on:
            start = max(s for s, e in spans if s <= t)
            peak = max(f(start + (t - start) * i / 40) for i in range(41))
            c.dashed(plot.x(t) - 26, plot.y(peak - rt), plot.x(t) + 6, INK, 2, 3, 2)
        for et, ed, kind in events:
            if et <= t:
                marker(c, plot.x(et), plot.y(ed), kind)
        plot.curve(c, f, t)
        strip(c, plot.x0, plot.x1, 212, seconds, spans, t, ACCENT)
        c.text(plot.x0 - 10, plot.y(0), "0", 9, GREY)
        c.text(plot.x0 - 10, plot.y(4), "4", 9, GREY)

    # The moment the key is back at rest for good.
    rest = seconds
    while rest > 0 and f(rest - 0.01) <= 0:
        rest -= 0.01
    animate(name, SQUARE, seconds, draw, start=rest)


def actuation_point():
    # Two presses: the second after the actuation point moved deeper.
    f = lambda t: keyframes([(0, 0), (0.3, 0), (0.9, 3.6), (1.1, 3.6), (1.6, 0), (2.0, 0), (2.6, 3.6),
                             (2.8, 3.6), (3.3, 0)], t)
    ap = lambda t: keyframes([(0, 1.2), (1.65, 1.2), (1.95, 2.6)], t)
    travel_preview("actuation_point", 3.6, f, ap)


def rapid_trigger():
    # Small moves up and down deep in the travel, each one a release or a press.
    f = lambda t: keyframes([(0, 0), (0.3, 0), (0.8, 2.6), (1.1, 1.9), (1.5, 3.4), (1.8, 2.7),
                             (2.1, 3.3), (2.4, 2.4), (2.7, 3.0), (3.2, 0)], t)
    travel_preview("rapid_trigger", 3.6, f, 1.0, rt=0.3)


def dynamic_keystroke():
    seconds = 3.4
    f = lambda t: keyframes([(0, 0), (0.3, 0), (1.1, 4.0), (1.6, 4.0), (2.4, 0)], t)
    first, bottom = 1.3, 2.4  # the press point and the bottom point, mm
    events = []
    prev = f(0)
    t = 0.0
    while t <= seconds:
        d = f(t)
        if prev < first <= d:
            events.append((t, first, 0))
        if prev < bottom <= d:
            events.append((t, bottom, 1))
        if prev >= bottom > d:
            events.append((t, bottom, 2))
        if prev >= first > d:
            events.append((t, first, 3))
        prev = d
        t += 0.002
    plot = Plot(92, 64, 244, 212, seconds)
    legends = ["A", "B", "C", "D"]

    def draw(c, t):
        d = f(t)
        for i, legend in enumerate(legends):
            fired = [et for et, _, n in events if n == i and et <= t]
            lit = bool(fired) and t - fired[-1] < 0.45
            key_top(c, 20 + i * 58, 8, 40, legend, lit, DKS)
            c.circle(20 + i * 58 + 38, 10, 7, fill=DKS if fired else LIGHT_GREY)
            c.text(20 + i * 58 + 38, 10.5, str(i + 1), 9, WHITE)
        key_side(c, 12, 118, d, "K", DKS, lit=first <= d)
        plot.frame(c)
        plot.level(c, first, DKS, "%.1f" % first)
        plot.level(c, bottom, RANGE, "%.1f" % bottom)
        plot.curve(c, f, t)
        for et, ed, n in events:
            if et <= t:
                x, y = plot.x(et), plot.y(ed)
                c.circle(x, y, 7, fill=DKS)
                c.text(x, y + 0.5, str(n + 1), 9, WHITE)

    animate("dynamic_keystroke", SQUARE, seconds, draw)


def shift_arrow(c, cx, cy, colour):
    c.poly([(cx, cy - 11), (cx + 11, cy + 1), (cx + 5, cy + 1), (cx + 5, cy + 10), (cx - 5, cy + 10),
            (cx - 5, cy + 1), (cx - 11, cy + 1)], fill=colour)


def mod_tap():
    seconds = 3.4
    hold = 0.23  # s, the hold time the keyboard starts with
    presses = [(0.3, 0.42), (1.5, 2.6)]
    scale = 140 / 0.6

    def draw(c, t):
        pressed = any(s <= t < e for s, e in presses)
        key_top(c, 98, 22, 60, "F", pressed, MOD_TAP)
        # The lane of the press in progress (or the last one).
        current = [p for p in presses if p[0] <= t]
        c.box(40, 110, 216, 132, fill=GRID, radius=11)
        if current:
            s, e = current[-1]
            held = min(t, e) - s
            c.box(44, 114, 44 + min(168, max(14, held * scale)), 128,
                  fill=MOD_TAP if held >= hold else GREY, radius=7)
        c.line([(44 + hold * scale, 106), (44 + hold * scale, 136)], INK, 2)
        # The outputs: the tap action after a short press, the hold action while held long.
        tap_sent = any(e <= t < e + 0.5 and e - s < hold for s, e in presses)
        hold_on = any(s + hold <= t < e for s, e in presses)
        c.box(40, 158, 122, 240, fill=MOD_TAP if tap_sent else PANEL, outline=MOD_TAP, width=2,
              radius=12)
        c.text(81, 199, "A", 30, WHITE if tap_sent else MOD_TAP)
        c.box(134, 158, 216, 240, fill=MOD_TAP if hold_on else PANEL, outline=MOD_TAP, width=2,
              radius=12)
        shift_arrow(c, 175, 199, WHITE if hold_on else MOD_TAP)

    animate("mod_tap", SQUARE, seconds, draw)


def quick_tap():
    seconds = 3.6
    a_held = [(0.2, 1.6), (2.2, 2.9)]
    d_held = [(0.7, 1.2), (1.9, 3.2)]
    output = []  # the last key pressed of those held wins
    t = 0.0
    step = 0.01
    while t <= seconds:
        a = any(s <= t < e for s, e in a_held)
        d = any(s <= t < e for s, e in d_held)
        if a and d:
            last_a = max(s for s, e in a_held if s <= t)
            last_d = max(s for s, e in d_held if s <= t)
            who = "A" if last_a > last_d else "D"
        else:
            who = "A" if a else "D" if d else None
        output.append(who)
        t += step
    spans = {"A": [], "D": []}
    for who in "AD":
        start = None
        for i, w in enumerate(output + [None]):
            if w == who and start is None:
                start = i * step
            elif w != who and start is not None:
                spans[who].append((start, i * step))
                start = None
    colour = {"A": QUICK_TAP, "D": ACCENT}

    def draw(c, t):
        i = min(len(output) - 1, int(t / step))
        who = output[i]
        a = any(s <= t < e for s, e in a_held)
        d = any(s <= t < e for s, e in d_held)
        key_top(c, 24, 20, 58, "A", a, QUICK_TAP)
        key_top(c, 174, 20, 58, "D", d, ACCENT)
        # The character the two keys move: left, right or still.
        c.box(96, 46, 160, 52, fill=GRID, radius=3)
        x = 128 + (-24 if who == "A" else 24 if who == "D" else 0)
        c.circle(x, 49, 9, fill=colour[who] if who else GREY)
        # Held keys, then what the keyboard reports.
        strip(c, 24, 232, 120, seconds, a_held, t, mix(QUICK_TAP, PANEL, 0.45))
        strip(c, 24, 232, 140, seconds, d_held, t, mix(ACCENT, PANEL, 0.45))
        c.line([(24, 166), (232, 166)], TRACK, 1)
        strip(c, 24, 232, 182, seconds, spans["A"], t, QUICK_TAP, 14)
        for s, e in spans["D"]:
            if s < t:
                xa = 24 + 208 * s / seconds
                xb = 24 + 208 * min(e, t) / seconds
                c.box(xa, 182, max(xb, xa + 8), 196, fill=ACCENT, radius=7)
        cursor = 24 + 208 * t / seconds
        c.line([(cursor, 114), (cursor, 202)], INK, 1.5)
        c.text(12, 125, "A", 10, GREY)
        c.text(12, 145, "D", 10, GREY)

    animate("quick_tap", SQUARE, seconds, draw)


def toggle_key():
    seconds = 3.2
    taps = [(0.3, 0.5), (1.8, 2.0)]
    latched = [(0.3, 1.8)]

    def draw(c, t):
        pressed = any(s <= t < e for s, e in taps)
        on = any(s <= t < e for s, e in latched)
        key_top(c, 40, 34, 66, "G", pressed, TOGGLE)
        lamp(c, 180, 67, on, TOGGLE, 22)
        strip(c, 24, 232, 150, seconds, taps, t, mix(TOGGLE, PANEL, 0.45))
        c.line([(24, 176), (232, 176)], TRACK, 1)
        strip(c, 24, 232, 192, seconds, latched, t, TOGGLE, 16)
        cursor = 24 + 208 * t / seconds
        c.line([(cursor, 144), (cursor, 214)], INK, 1.5)

    animate("toggle_key", SQUARE, seconds, draw)


def ultra_shot():
    seconds = 3.0
    held = [(0.3, 2.3)]
    pulses = []
    t = 0.3
    while t + 0.06 < 2.3:
        pulses.append((t, t + 0.07))
        t += 0.14

    def draw(c, t):
        pressed = any(s <= t < e for s, e in held)
        key_top(c, 40, 34, 66, "Q", pressed, ULTRA)
        sent = sum(1 for s, e in pulses if s <= t)
        flash = any(s <= t < e for s, e in pulses)
        lamp(c, 180, 67, flash, ULTRA, 22)
        c.text(180, 110, str(sent), 14, ULTRA if sent else GREY)
        strip(c, 24, 232, 150, seconds, held, t, mix(ULTRA, PANEL, 0.45))
        c.line([(24, 176), (232, 176)], TRACK, 1)
        c.box(24, 192, 232, 208, fill=GRID, radius=8)
        for s, e in pulses:
            if s < t:
                xa = 24 + 208 * s / seconds
                c.box(xa, 192, xa + 208 * (e - s) / seconds, 208, fill=ULTRA, radius=3)
        cursor = 24 + 208 * t / seconds
        c.line([(cursor, 144), (cursor, 214)], INK, 1.5)

    animate("ultra_shot", SQUARE, seconds, draw)


def multisampling():
    seconds = 3.0
    real = lambda t: keyframes([(0, 1.0), (1.2, 1.0), (1.35, 3.0)], t)
    # The same noise for both rows: one reading every 10 ms.
    rnd = random.Random(7)
    readings = [real(i * 0.01) + rnd.gauss(0, 0.35) for i in range(int(seconds * 100) + 1)]

    def averaged(t, n):
        i = int(t * 100)
        window = readings[max(0, i - n + 1):i + 1]
        return sum(window) / len(window)

    rows = [(10, 24, 116), (40, 140, 232)]

    def draw(c, t):
        for n, y0, y1 in rows:
            plot = Plot(56, y0, 244, y1, seconds)
            plot.frame(c)
            # The readings as dots, their average as the line.
            for i in range(0, int(t * 100) + 1, 3):
                c.circle(plot.x(i * 0.01), plot.y(max(0, min(4, readings[i]))), 1.3,
                         fill=mix(GREY, PANEL, 0.3))
            plot.curve(c, lambda tt: max(0, min(4, averaged(tt, n // 2))), t, ACCENT, 2)
            c.box(10, (y0 + y1) / 2 - 14, 46, (y0 + y1) / 2 + 14, fill=ACCENT, radius=8)
            c.text(28, (y0 + y1) / 2 + 1, str(n), 13, WHITE)

    animate("multisampling", SQUARE, seconds, draw)


def text_box(c, x, y, typed, caret):
    c.box(x, y, x + 110, y + 34, fill=PANEL, outline=TRACK, width=1.5, radius=8)
    c.text(x + 10, y + 18, typed, 15, INK, anchor="lm", bold=False)
    if caret:
        w = c.d.textlength(typed, font=font(15, False)) / SS if typed else 0
        c.line([(x + 11 + w, y + 9), (x + 11 + w, y + 26)], ACCENT, 1.5)


def gamepad(c, x, y, stick, lit):
    """A controller with its left stick moved by (dx, dy) in -1..1."""
    body = ACCENT if lit else GREY
    c.box(x, y, x + 110, y + 62, fill=body, radius=26)
    c.circle(x + 32, y + 31, 15, fill=mix(body, INK, 0.35))
    c.circle(x + 32 + stick[0] * 8, y + 31 + stick[1] * 8, 8, fill=WHITE)
    for dx, dy in ((0, -8), (8, 0), (0, 8), (-8, 0)):
        c.circle(x + 80 + dx, y + 31 + dy, 3.5, fill=WHITE)


def blocked(c, x, y):
    c.circle(x, y, 9, outline=RELEASE, width=2.5)
    c.line([(x - 6, y + 6), (x + 6, y - 6)], RELEASE, 2.5)


def gamepad_enable_keyboard_keys():
    seconds = 3.6
    taps = [(0.5, 0.7), (1.0, 1.2), (2.3, 2.5), (2.8, 3.0)]

    def draw(c, t):
        on = t < 1.8
        switch_pill(c, 106, 12, on)
        pressed = any(s <= t < e for s, e in taps)
        key_top(c, 24, 70, 60, "E", pressed)
        typed = "".join("e" for s, e in taps if s <= t and s < 1.8)
        c.poly([(100, 100), (112, 94), (112, 106)], fill=TRACK)
        text_box(c, 122, 83, typed, int(t * 4) % 2 == 0)
        if not on and pressed:
            blocked(c, 146, 140)
        gamepad(c, 122, 170, (0, 0), False)

    animate("gamepad_enable_keyboard_keys", SQUARE, seconds, draw)


def gamepad_mapping_override():
    seconds = 3.6
    taps = [(0.5, 1.1), (2.3, 2.9)]

    def draw(c, t):
        override = t < 1.8
        switch_pill(c, 106, 12, override)
        pressed = any(s <= t < e for s, e in taps)
        key_top(c, 24, 70, 60, "W", pressed)
        # W is bound to the left stick's up.
        gamepad(c, 122, 150, (0, -1 if pressed else 0), pressed)
        typed = "w" if any(s <= t for s, e in taps if s >= 1.8) else ""
        text_box(c, 122, 83, typed, int(t * 4) % 2 == 0)
        if override and pressed:
            blocked(c, 218, 100)

    animate("gamepad_mapping_override", SQUARE, seconds, draw)


def gamepad_snappy_joystick():
    seconds = 4.0
    # Both phases: A pressed 60 % of its travel, then D pressed all the way.
    a = lambda t: keyframes([(0, 0), (0.3, 0), (0.6, 0.6), (1.5, 0.6), (1.7, 0), (2.3, 0), (2.6, 0.6),
                             (3.5, 0.6), (3.7, 0)], t)
    d = lambda t: keyframes([(0, 0), (0.8, 0), (1.1, 1.0), (1.5, 1.0), (1.7, 0), (2.8, 0), (3.1, 1.0),
                             (3.5, 1.0), (3.7, 0)], t)

    def draw(c, t):
        snappy = t < 2.0
        switch_pill(c, 106, 12, snappy)
        va, vd = a(t), d(t)
        # Snappy: the deeper of the two opposite keys; else the two combine.
        x = (vd if vd > va else -va) if snappy else vd - va
        key_top(c, 24, 56, 52, "A", va > 0.05, QUICK_TAP)
        key_top(c, 180, 56, 52, "D", vd > 0.05, ACCENT)
        for kx, v, col in ((24, va, QUICK_TAP), (180, vd, ACCENT)):
            c.box(kx, 122, kx + 52, 132, fill=GRID, radius=5)
            c.box(kx, 122, kx + 52 * v, 132, fill=col, radius=5)
        # The stick's horizontal axis.
        c.box(40, 176, 216, 186, fill=GRID, radius=5)
        c.line([(128, 168), (128, 194)], TRACK, 2)
        c.box(min(128, 128 + x * 88), 176, max(128, 128 + x * 88), 186,
              fill=ACCENT if x > 0 else QUICK_TAP, radius=5)
        c.circle(128 + x * 88, 181, 10, fill=INK)
        c.text(128 + x * 88, 214, "%+.1f" % x if abs(x) > 0.04 else "0", 12, INK)

    animate("snappy_joystick", SQUARE, seconds, draw)


# --- the light bar's previews (300 x 400)

TALL = (300, 400)
BAR = (20, 20, 22)
LED_OFF = (44, 44, 48)
EFFECT_COLOUR = (0, 200, 255)
CYAN = (0, 255, 238)
LEDS = 9


class Scheme:
    def __init__(self, prefix, body, body_edge, key, accent, bg):
        self.prefix, self.body, self.body_edge, self.key, self.accent, self.bg = (
            prefix, body, body_edge, key, accent, bg)


SCHEMES = [
    Scheme("zentor", (52, 56, 64), (30, 32, 38), (78, 84, 94), ACCENT, BG),
    Scheme("tavrin", (0, 30, 67), (0, 18, 42), (40, 62, 98), (0, 30, 67), (240, 243, 248)),
]


def keyboard(c, s, key_colour=None):
    """A tenkeyless keyboard from above, its light bar along the top edge."""
    c.box(16, 40, 284, 164, fill=s.body, outline=s.body_edge, width=2, radius=12)
    rows = [14, 14, 14, 13, 12, 8]
    for r, n in enumerate(rows):
        for i in range(n):
            x = 26 + i * 13.4
            y = 62 + r * 15.5
            w = 11
            if r == 5 and i == 3:
                w = 11 + 13.4 * 4
            if r == 5 and i > 3:
                x += 13.4 * 4
            colour = key_colour(r, i, x) if key_colour else s.key
            c.box(x, y, x + w, y + 12, fill=colour, radius=2)
    for i in range(3):  # the navigation block
        for r in range(3):
            c.box(224 + i * 15, 62 + r * 15.5, 235 + i * 15, 74 + r * 15.5,
                  fill=key_colour(r, 20 + i, 224 + i * 15) if key_colour else s.key, radius=2)


def bar(c, s, colours, labels=None):
    """The light bar on the keyboard and, under it, the same nine lights close up."""
    c.box(24, 44, 276, 54, fill=BAR, radius=5)
    for i, col in enumerate(colours):
        x = 32 + i * 27.5
        if col:
            c.box(x, 46, x + 16, 52, fill=col, radius=3)
    c.box(14, 218, 286, 282, fill=BAR, radius=14)
    for i, col in enumerate(colours):
        cx = 30 + 15 + i * 27.8 - 1
        if col:  # the light's halo on the bar
            c.box(cx - 13.5, 228, cx + 13.5, 272, fill=mix(BAR, col, 0.35), radius=8)
        c.box(cx - 10, 236, cx + 10, 264, fill=col or LED_OFF, radius=5)
        if labels and labels[i]:
            c.text(cx, 300, labels[i], 13, s.accent if col else GREY)


def wave_colour(t, x):
    return hue(x * 1.4 - t * 160, 0.85, 1.0)


def background_mode(s, mode):
    seconds = 3.0

    def draw(c, t):
        c.box(0, 0, 300, 400, fill=s.bg)
        if mode == "sync":
            # The keys' wave, in steps of a key column, and the bar with it.
            keyboard(c, s, lambda r, i, x: mix(s.key, wave_colour(t, 26 + 13.4 * int((x - 26) / 13.4)), 0.8))
            colours = [wave_colour(t, 32 + i * 27.5) for i in range(LEDS)]
        else:
            keyboard(c, s)
            if mode == "breath":
                colours = [mix((20, 20, 22), CYAN, 0.5 - 0.5 * math.cos(t / 1.5 * 2 * math.pi))] * LEDS
            elif mode == "rainbow breath":
                k = 0.5 - 0.5 * math.cos(t / 1.0 * 2 * math.pi)
                colours = [mix((20, 20, 22), hue(120 * int(t / 1.0)), k)] * LEDS
            else:
                colours = [CYAN] * LEDS
        bar(c, s, colours)
        # The mode's rhythm under the bar: its brightness over one period, and now.
        c.box(30, 330, 270, 380, fill=PANEL, radius=10)
        period = 1.5 if mode == "breath" else 1.0 if mode == "rainbow breath" else seconds
        level = lambda tt: 0.5 - 0.5 * math.cos(tt / period * 2 * math.pi) if mode in (
            "breath", "rainbow breath") else 1.0
        pts = [(40 + 220 * i / 60, 372 - 34 * level(seconds * i / 60)) for i in range(61)]
        c.line(pts, s.accent, 2.5)
        c.circle(40 + 220 * t / seconds, 372 - 34 * level(t), 5, fill=INK)

    name = ("%s 3 %s" if s.prefix == "zentor" else "%s %s") % (s.prefix, mode)
    animate(name, TALL, seconds, draw, delay_ms=150 if mode == "sync" else 100, colours=48 if mode == "sync" else 32)


PROFILE_COLOURS = [(255, 60, 60), (0, 220, 90), (0, 128, 255)]
STATUS_COLOUR = (255, 255, 255)


def preset_layout(name):
    """The roles of the bar's nine lights in a preset's name: a digit n is a profile segment
    of n lights, a letter one status light named by it, "-" a light left dark."""
    if name.startswith("Full"):
        return [("profile", 0, "")] * LEDS
    roles, segment = [], 0
    for ch in name:
        if ch.isdigit():
            roles += [("profile", segment, str(segment + 1))] * int(ch)
            segment += 1
        elif ch == "-":
            roles.append(("dark", 0, ""))
        else:
            roles.append(("status", ch, ch))
    roles += [("dark", 0, "")] * (LEDS - len(roles))
    return roles[:LEDS]


def preset(s, name):
    seconds = 3.6
    roles = preset_layout(name)
    segments = max([r[1] for r in roles if r[0] == "profile"] + [0]) + 1
    full = name.startswith("Full")

    def draw(c, t):
        c.box(0, 0, 300, 400, fill=s.bg)
        keyboard(c, s)
        profile = int(t / 1.2) % 3  # the active profile changes every 1.2 s
        colours, labels = [], []
        for i, (kind, arg, label) in enumerate(roles):
            if kind == "profile":
                if full:
                    colours.append(PROFILE_COLOURS[profile])
                else:
                    # The segment of the active profile lights (with one segment: all of it).
                    lit = segments == 1 or arg == profile % segments
                    colours.append(PROFILE_COLOURS[profile] if lit else None)
            elif kind == "status":
                # Each lock turns on and off at its own moment.
                phase = (t + 0.5 * "CSWQ".find(arg)) % 1.8
                colours.append(STATUS_COLOUR if phase < 0.9 else None)
            else:
                colours.append(None)
            labels.append(label)
        bar(c, s, colours, labels)
        for p in range(3):
            c.box(90 + p * 44, 340, 122 + p * 44, 372, fill=PROFILE_COLOURS[p] if p == profile else PANEL,
                  outline=PROFILE_COLOURS[p], width=2, radius=8)
            c.text(106 + p * 44, 357, str(p + 1), 14, WHITE if p == profile else PROFILE_COLOURS[p])

    animate("%s %s" % (s.prefix, name.lower()), TALL, seconds, draw, delay_ms=100)


def effect(s, kind):
    seconds = 3.6
    colour = EFFECT_COLOUR
    if kind == "key depth":
        depth = lambda t: keyframes([(0, 0), (0.3, 0), (1.2, 1.0), (1.6, 1.0), (2.1, 0.4), (2.5, 0.9),
                                     (3.1, 0), (3.6, 0)], t)
        pressed = lambda t: depth(t) > 0.02
        level = depth
    else:
        taps = [0.2 + 0.5 * i for i in range(3)] + [1.5 + 0.14 * i for i in range(10)]
        pressed = lambda t: any(x <= t < x + 0.08 for x in taps)

        def level(t):
            # Taps in the last second, against a quick typist's ten a second.
            return min(1.0, sum(1 for x in taps if t - 1.0 <= x <= t) / 7.0)

    def draw(c, t):
        c.box(0, 0, 300, 400, fill=s.bg)
        down = pressed(t)
        keyboard(c, s, lambda r, i, x: colour if down and r == 2 and i == 5 else s.key)
        lit = int(round(level(t) * LEDS))
        bar(c, s, [colour if i < lit else (0, 0, 0) for i in range(LEDS)])
        key_top(c, 118, 324, 64, "K", down, colour)

    animate("%s %s" % (s.prefix, kind), TALL, seconds, draw, delay_ms=80)


PRESETS = ["Full 9", "333", "222CSW", "11CCSSWW", "1QQCCSSWW", "111--QCSW"]


def all_previews():
    out = {
        "actuation_point": actuation_point,
        "rapid_trigger": rapid_trigger,
        "dynamic_keystroke": dynamic_keystroke,
        "mod_tap": mod_tap,
        "quick_tap": quick_tap,
        "toggle_key": toggle_key,
        "ultra_shot": ultra_shot,
        "multisampling": multisampling,
        "gamepad_enable_keyboard_keys": gamepad_enable_keyboard_keys,
        "gamepad_mapping_override": gamepad_mapping_override,
        "snappy_joystick": gamepad_snappy_joystick,
    }
    for s in SCHEMES:
        for mode in ("sync", "breath", "rainbow breath", "solid"):
            out[("%s 3 %s" if s.prefix == "zentor" else "%s %s") % (s.prefix, mode)] = (
                lambda s=s, mode=mode: background_mode(s, mode))
        for p in PRESETS:
            out["%s %s" % (s.prefix, p.lower())] = lambda s=s, p=p: preset(s, p)
        for kind in ("key depth", "typing speed"):
            out["%s %s" % (s.prefix, kind)] = lambda s=s, kind=kind: effect(s, kind)
    return out


if __name__ == "__main__":
    previews = all_previews()
    wanted = sys.argv[1:] or list(previews)
    for name in wanted:
        if name not in previews:
            sys.exit("no preview named %r (known: %s)" % (name, ", ".join(previews)))
        previews[name]()
