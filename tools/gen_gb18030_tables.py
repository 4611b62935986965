#!/usr/bin/env python3
"""Generates core/src/api/veyra_device/gb18030_index.inc, the GB18030 tables of the text codec.

    tools/gen_gb18030_tables.py            # writes the file
    tools/gen_gb18030_tables.py --check    # fails when the checked-in file differs

The tables follow the gb18030 index of the WHATWG Encoding Standard (the decoder every web
browser uses):

  * the two-byte index: 23940 pointers, pointer = (lead - 0x81) * 190 + (trail - offset),
    lead 0x81..0xFE, trail 0x40..0x7E (offset 0x40) or 0x80..0xFE (offset 0x41), each
    mapped to one code point of the Basic Multilingual Plane;
  * the four-byte ranges: pointers 0..39419 (81 30 81 30 .. 84 31 A4 39) mapped to the
    remaining BMP code points, in code point order, compressed into (first pointer, first
    code point) runs. Pointers from 189000 on (90 30 81 30 ..) are U+10000 + pointer - 189000;
    the codec computes those itself.

Source: glibc's iconv "GB18030" on this machine (through ctypes), one call per pointer. iconv
is then patched where the web index differs from it, and every patch is checked: the script
knows which answers iconv may give for each patched pointer and stops on any other answer.

Patches (two-byte index):
  * A3 A0 (pointer 6555) -> U+3000. GB18030-2005 maps it to the private-use U+E5E5; the web
    index maps it to the ideographic space instead (the encoder then has no bytes for
    U+E5E5, and U+3000 still encodes as A1 A1, its first pointer).
  * FE 51, FE 52, FE 53, FE 6C, FE 76, FE 91 -> U+E816, U+E817, U+E818, U+E831, U+E83B,
    U+E855. glibc maps these six to supplementary code points (U+20087 ...); the web index
    holds BMP code points only and keeps their private-use code points.
  * A6 D9..A6 DF, A6 EC, A6 ED, A6 F3 -> U+FE10, U+FE12, U+FE11, U+FE13..U+FE19 and
    FE 59, FE 61, FE 66, FE 67, FE 6D, FE 7E, FE 90, FE A0 -> U+9FB4..U+9FBB: the 18 codes
    that the current standard moved from private-use code points (U+E78D..U+E796,
    U+E81E ... U+E864) to the characters themselves. A glibc that still maps GB18030-2005
    answers the old private-use code points; those are patched, the new ones accepted.
Patches (four-byte ranges):
  * pointers 19057..19064 -> U+9FB4..U+9FBB and 39076..39085 -> U+FE10..U+FE19. A glibc
    that maps the current standard refuses these four-byte codes (the characters now have
    two-byte codes); the web ranges keep decoding them, so the ranges stay one run each.
  * pointer 7457 (81 35 F4 37): iconv answers U+E7C7, which the codec special-cases; the
    table holds U+1E3F there, the code point that keeps the run around it unbroken (U+1E3F
    itself encodes as A8 BC from the two-byte index).
Checks after patching:
  * spot values: A1 A1 and A3 A0 -> U+3000, A2 E3 -> U+20AC, A8 BC -> U+1E3F,
    81 30 81 30 -> U+0080, 84 31 A4 39 -> U+FFFF, iconv's 81 35 F4 37 -> U+E7C7;
  * every index entry is a BMP code point from U+0080 on and no surrogate; the only code
    point held by two pointers is U+3000;
  * with the 19 two-byte patches undone (the GB18030-2005 view), the two-byte and four-byte
    tables together hold every BMP code point from U+0080 on except the surrogates, each
    exactly once; the four-byte code points rise strictly with the pointer;
  * Python's own "gb18030" codec (an independent table, GB18030-2000 based) agrees with the
    result everywhere except A3 A0, A8 BC and the 18 moved codes, where it answers the
    older mappings;
  * 206 runs (the web ranges list these plus the supplementary run from pointer 189000).
"""

import argparse
import ctypes
import ctypes.util
import difflib
import pathlib
import sys

OUTPUT = pathlib.Path(__file__).resolve().parent.parent / "core/src/api/veyra_device/gb18030_index.inc"

INDEX_SIZE = 23940
FOUR_BYTE_BMP_POINTERS = 39420


def two_byte_code(pointer):
    lead, trail = divmod(pointer, 190)
    return bytes([lead + 0x81, trail + (0x40 if trail < 0x3F else 0x41)])


def four_byte_code(pointer):
    b1, rest = divmod(pointer, 12600)
    b2, rest = divmod(rest, 1260)
    b3, b4 = divmod(rest, 10)
    return bytes([b1 + 0x81, b2 + 0x30, b3 + 0x81, b4 + 0x30])


def two_byte_pointer(hex_code):
    lead, trail = bytes.fromhex(hex_code)
    return (lead - 0x81) * 190 + trail - (0x40 if trail < 0x7F else 0x41)


class Iconv:
    """glibc iconv from GB18030 to UTF-32LE; decode() answers the code points or None."""

    def __init__(self):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        libc.iconv_open.restype = ctypes.c_void_p
        libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        libc.iconv.restype = ctypes.c_size_t
        pp = ctypes.POINTER(ctypes.c_char_p)
        sp = ctypes.POINTER(ctypes.c_size_t)
        libc.iconv.argtypes = [ctypes.c_void_p, pp, sp, pp, sp]
        self.libc = libc
        self.cd = libc.iconv_open(b"UTF-32LE", b"GB18030")
        if self.cd in (None, ctypes.c_void_p(-1).value):
            sys.exit("iconv has no GB18030 converter")

    def decode(self, code):
        self.libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(code, len(code))
        outbuf = ctypes.create_string_buffer(64)
        in_ptr = ctypes.cast(inbuf, ctypes.c_char_p)
        out_ptr = ctypes.cast(outbuf, ctypes.c_char_p)
        in_left = ctypes.c_size_t(len(code))
        out_left = ctypes.c_size_t(64)
        r = self.libc.iconv(self.cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                            ctypes.byref(out_ptr), ctypes.byref(out_left))
        if r == ctypes.c_size_t(-1).value or in_left.value != 0:
            return None
        n = 64 - out_left.value
        points = [int.from_bytes(outbuf.raw[i:i + 4], "little") for i in range(0, n, 4)]
        return points[0] if len(points) == 1 else None


def python_decode(code):
    try:
        text = code.decode("gb18030")
    except UnicodeDecodeError:
        return None
    return ord(text) if len(text) == 1 else None


# The 18 moved codes: (two-byte code, current code point, GB18030-2005 private-use code point).
MOVED = [
    ("A6D9", 0xFE10, 0xE78D), ("A6DA", 0xFE12, 0xE78E), ("A6DB", 0xFE11, 0xE78F),
    ("A6DC", 0xFE13, 0xE790), ("A6DD", 0xFE14, 0xE791), ("A6DE", 0xFE15, 0xE792),
    ("A6DF", 0xFE16, 0xE793), ("A6EC", 0xFE17, 0xE794), ("A6ED", 0xFE18, 0xE795),
    ("A6F3", 0xFE19, 0xE796),
    ("FE59", 0x9FB4, 0xE81E), ("FE61", 0x9FB5, 0xE826), ("FE66", 0x9FB6, 0xE82B),
    ("FE67", 0x9FB7, 0xE82C), ("FE6D", 0x9FB8, 0xE832), ("FE7E", 0x9FB9, 0xE843),
    ("FE90", 0x9FBA, 0xE854), ("FEA0", 0x9FBB, 0xE864),
]

# Two-byte patches: pointer -> (value in the table, answers accepted from iconv, reason).
TWO_BYTE_PATCHES = {
    two_byte_pointer("A3A0"): (0x3000, {0xE5E5, 0x3000}, "ideographic space, not U+E5E5"),
}
for _code, _cp in [("FE51", 0xE816), ("FE52", 0xE817), ("FE53", 0xE818), ("FE6C", 0xE831),
                   ("FE76", 0xE83B), ("FE91", 0xE855)]:
    TWO_BYTE_PATCHES[two_byte_pointer(_code)] = (
        _cp, {_cp, 0x20087, 0x20089, 0x200CC, 0x215D7, 0x2298F, 0x241FE},
        "private-use code point kept (BMP-only index)")
for _code, _new, _old in MOVED:
    TWO_BYTE_PATCHES[two_byte_pointer(_code)] = (_new, {_new, _old}, "moved code")

# Four-byte patches: pointer -> (value, accepted iconv answers, reason).
FOUR_BYTE_PATCHES = {}
for _i in range(8):
    FOUR_BYTE_PATCHES[19057 + _i] = (0x9FB4 + _i, {None, 0x9FB4 + _i}, "still decodes")
for _i in range(10):
    FOUR_BYTE_PATCHES[39076 + _i] = (0xFE10 + _i, {None, 0xFE10 + _i}, "still decodes")
FOUR_BYTE_PATCHES[7457] = (0x1E3F, {0xE7C7}, "special-cased U+E7C7; run kept unbroken")


def fail(message):
    sys.exit("gen_gb18030_tables: " + message)


def build():
    iconv = Iconv()
    index = [iconv.decode(two_byte_code(p)) for p in range(INDEX_SIZE)]
    four = [iconv.decode(four_byte_code(p)) for p in range(FOUR_BYTE_BMP_POINTERS)]
    log = []

    for table, patches, name, code_of in ((index, TWO_BYTE_PATCHES, "two-byte", two_byte_code),
                                          (four, FOUR_BYTE_PATCHES, "four-byte", four_byte_code)):
        for pointer, (value, accepted, reason) in sorted(patches.items()):
            said = table[pointer]
            if said not in accepted:
                fail(f"{name} {code_of(pointer).hex().upper()}: iconv answered {said!r}, "
                     f"expected one of {sorted(map(str, accepted))}")
            if said != value:
                shown = "nothing" if said is None else f"U+{said:04X}"
                log.append(f"patched {name} {code_of(pointer).hex().upper()} (pointer {pointer}): "
                           f"iconv {shown} -> U+{value:04X} ({reason})")
            table[pointer] = value

    # Spot values.
    for code, cp in [("A1A1", 0x3000), ("A3A0", 0x3000), ("A2E3", 0x20AC), ("A8BC", 0x1E3F)]:
        if index[two_byte_pointer(code)] != cp:
            fail(f"{code} is not U+{cp:04X}")
    if four[0] != 0x80 or four[-1] != 0xFFFF:
        fail("four-byte table does not run from U+0080 to U+FFFF")
    if iconv.decode(four_byte_code(7457)) != 0xE7C7:
        fail("81 35 F4 37 is not U+E7C7")

    # Every pointer maps to a BMP code point; only U+3000 is held twice.
    seen = {}
    for pointer, cp in enumerate(index):
        if cp is None or cp < 0x80 or cp > 0xFFFF or 0xD800 <= cp <= 0xDFFF:
            fail(f"two-byte {two_byte_code(pointer).hex().upper()} maps to {cp!r}")
        seen.setdefault(cp, []).append(pointer)
    doubles = {cp for cp, ptrs in seen.items() if len(ptrs) > 1}
    if doubles != {0x3000}:
        fail(f"code points held by two pointers: {sorted(hex(c) for c in doubles)}")
    for pointer, cp in enumerate(four):
        if cp is None:
            fail(f"four-byte {four_byte_code(pointer).hex().upper()} does not decode")
        if pointer and cp <= four[pointer - 1]:
            fail(f"four-byte code points do not rise at pointer {pointer}")

    # The GB18030-2005 view partitions the BMP.
    old_index = list(index)
    old_index[two_byte_pointer("A3A0")] = 0xE5E5
    for code, _new, old in MOVED:
        old_index[two_byte_pointer(code)] = old
    old_four = list(four)
    old_four[7457] = 0xE7C7
    everything = sorted(old_index + old_four)
    wanted = [cp for cp in range(0x80, 0x10000) if not 0xD800 <= cp <= 0xDFFF]
    if everything != wanted:
        fail("the two tables do not cover the BMP exactly once")

    # An independent table: Python's codec.
    expected_two = {two_byte_pointer("A3A0"), two_byte_pointer("A8BC")}
    expected_two |= {two_byte_pointer(code) for code, _n, _o in MOVED}
    differ_two = {p for p in range(INDEX_SIZE) if python_decode(two_byte_code(p)) != index[p]}
    differ_four = {p for p in range(FOUR_BYTE_BMP_POINTERS)
                   if python_decode(four_byte_code(p)) != four[p]}
    if differ_two != expected_two or differ_four:
        fail(f"Python's codec differs unexpectedly: two-byte "
             f"{sorted(two_byte_code(p).hex() for p in differ_two ^ expected_two)}, "
             f"four-byte {sorted(four_byte_code(p).hex() for p in differ_four)}")

    ranges = [(0, four[0])]
    for pointer in range(1, FOUR_BYTE_BMP_POINTERS):
        if four[pointer] != four[pointer - 1] + 1:
            ranges.append((pointer, four[pointer]))
    if len(ranges) != 206:
        fail(f"{len(ranges)} four-byte runs, expected 206")
    return index, ranges, log


def render(index, ranges):
    lines = [
        "// GB18030 tables of the text codec. Generated by tools/gen_gb18030_tables.py from",
        "// glibc iconv with the patches that script documents; do not edit by hand.",
        "//",
        "// kGb18030Index[pointer]: the code point of the two-byte code whose pointer is",
        "// (lead - 0x81) * 190 + (trail - (trail < 0x7F ? 0x40 : 0x41)).",
        "// kGb18030Ranges: runs of the four-byte codes 81 30 81 30 .. 84 31 A4 39 (pointers",
        "// 0 .. 39419) as (first pointer, first code point); within a run both rise by one.",
        "// Pointer 7457 is U+E7C7, which the codec handles itself.",
        "",
        f"inline constexpr std::array<uint16_t, {len(index)}> kGb18030Index = {{{{",
    ]
    for start in range(0, len(index), 12):
        row = index[start:start + 12]
        lines.append("    " + " ".join(f"0x{cp:04X}," for cp in row))
    lines.append("}};")
    lines.append("")
    lines.append(f"inline constexpr std::array<Gb18030Range, {len(ranges)}> kGb18030Ranges = {{{{")
    for start in range(0, len(ranges), 5):
        row = ranges[start:start + 5]
        lines.append("    " + " ".join(f"{{{p}, 0x{cp:04X}}}," for p, cp in row))
    lines.append("}};")
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the checked-in file")
    parser.add_argument("--output", type=pathlib.Path, default=OUTPUT)
    args = parser.parse_args()
    index, ranges, log = build()
    for line in log:
        print(line)
    text = render(index, ranges)
    if args.check:
        current = args.output.read_text() if args.output.exists() else ""
        if current != text:
            sys.stdout.writelines(difflib.unified_diff(current.splitlines(True),
                                                       text.splitlines(True), "checked in",
                                                       "generated", n=1))
            fail(f"{args.output} is out of date")
        print(f"{args.output} is up to date")
        return
    args.output.write_text(text)
    print(f"wrote {args.output}: {len(index)} pointers, {len(ranges)} runs")


if __name__ == "__main__":
    main()
