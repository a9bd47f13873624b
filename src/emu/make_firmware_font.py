#!/usr/bin/env python3
"""Writes firmware_font.cpp: the 8x12 font behind font 1 of tarnwick run's FontTable.

The glyphs are those of the X11 "fixed" 8x13 font (public domain) as Debian's
console-setup-linux ships it (Lat15-Fixed13.psf.gz), less its first row, which is empty
in every printable character. Run once:
    python3 make_firmware_font.py /usr/share/consolefonts/Lat15-Fixed13.psf.gz > firmware_font.cpp
"""
import gzip
import sys


def glyphs_by_character(path):
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        sys.exit(path + ": not a PSF1 font")
    height, count = data[3], 512 if data[2] & 1 else 256
    glyphs = [data[4 + i * height:4 + (i + 1) * height] for i in range(count)]
    table, at, glyph, chars = data[4 + count * height:], 0, 0, {}
    while glyph < count and at + 1 < len(table):
        value = table[at] | table[at + 1] << 8
        at += 2
        if value == 0xFFFF:
            glyph += 1
        elif value == 0xFFFE:  # a sequence of code points: not one character
            while table[at] | table[at + 1] << 8 != 0xFFFF:
                at += 2
        else:
            chars.setdefault(value, glyph)
    return {c: glyphs[g] for c, g in chars.items()}


def main():
    glyphs = glyphs_by_character(sys.argv[1])
    first, count = 0x20, 95
    print("// Font 1 of tarnwick run's FontTable: 8x12, characters 0x20 to 0x7E. Made by")
    print("// make_firmware_font.py from the X11 \"fixed\" 8x13 font (public domain); do not edit.")
    print('#include "emu/firmware_font.h"')
    print()
    print("namespace tarnwick::emu {")
    print()
    print("// As the firmware lays a font out: width, height, first character, number of characters,")
    print("// then each character's rows, a byte per row of 8 pixels, the leftmost in the top bit.")
    print("const std::uint8_t kFirmwareFont1[] = {")
    print("    8, 12, 0x%02X, %d," % (first, count))
    for c in range(first, first + count):
        rows = glyphs[c][1:13]
        text = {" ": "space", "\\": "backslash"}.get(chr(c), chr(c))
        print("    " + ", ".join("0x%02X" % r for r in rows) + ",  // " + text)
    print("};")
    print()
    print("const std::size_t kFirmwareFont1Size = sizeof kFirmwareFont1;")
    print()
    print("}  // namespace tarnwick::emu")


main()
