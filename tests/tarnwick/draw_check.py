#!/usr/bin/env python3
"""Checks the picture tarnwick run made of fixtures/draw_calls.c, pixel for pixel.

The same shapes are drawn here independently: rectangles, lines and polygons' outlines
with Pillow's ImageDraw, bitmaps and text from their bits (the font's bits read from
src/emu/firmware_font.cpp), circles from the rule the firmware's header states.

    draw_check.py PICTURE.png BOARD FONT.cpp
Prints the first differences and exits 1 when there are any.
"""
import re
import sys

from PIL import Image, ImageDraw


def font_bytes(path):
    text = open(path).read()
    body = text[text.index("kFirmwareFont1[] = {") + len("kFirmwareFont1[] = {") :]
    body = re.sub(r"//[^\n]*", "", body[: body.index("};")])
    return [int(v, 0) for v in re.findall(r"0x[0-9A-Fa-f]+|\b\d+\b", body)]


def bitmap(draw, x, y, width, height, scale, fg, bg, bits):
    for row in range(height):
        for col in range(width):
            n = row * width + col
            on = bits[n // 8] & (0x80 >> (n % 8))
            if not on and bg is None:
                continue
            draw.rectangle([x + col * scale, y + row * scale, x + col * scale + scale - 1, y + row * scale + scale - 1],
                           fill=fg if on else bg)


def disc(dx, dy, r, aspect):
    return r >= 0 and (dx / aspect) ** 2 + dy * dy <= r * r + r


def circle(image, x, y, r, w, colour, fill, aspect):
    inner = r - max(1, w)
    for dy in range(-r - 1, r + 2):
        for dx in range(-int(r * aspect) - 3, int(r * aspect) + 4):
            if not disc(dx, dy, r, aspect):
                continue
            c = colour if not disc(dx, dy, inner, aspect) else fill
            if c is not None and 0 <= x + dx < image.width and 0 <= y + dy < image.height:
                image.putpixel((x + dx, y + dy), c)


def triangle(image, draw, corners, colour, fill):
    (x0, y0), (x1, y1), (x2, y2) = sorted(corners, key=lambda p: p[1])

    def along(xa, ya, xb, yb, y):  # C's integer division: towards zero
        return xa if yb == ya else xa + int((xb - xa) * (y - ya) / (yb - ya))

    for y in range(y0, y2 + 1):
        a = along(x0, y0, x2, y2, y)
        b = along(x0, y0, x1, y1, y) if y < y1 else along(x1, y1, x2, y2, y)
        draw.line([(min(a, b), y), (max(a, b), y)], fill=fill)
    draw.line([corners[0], corners[1]], fill=colour)
    draw.line([corners[1], corners[2]], fill=colour)
    draw.line([corners[2], corners[0]], fill=colour)


def expected(board, size, font):
    image = Image.new("RGB", size, (0, 0, 0))
    draw = ImageDraw.Draw(image)
    w, h = size
    draw.rectangle([0, 190, 9, 199], fill=(255, 255, 255))  # drawn at 200, scrolled up 10
    draw.rectangle([10, 12, 40, 30], fill=(255, 0, 0))
    draw.rectangle([50, 45, 70, 60], fill=(0, 255, 0))
    draw.rectangle([w - 5, h - 5, w - 1, h - 1], fill=(255, 255, 0))
    draw.line([(5, 100), (60, 80)], fill=(255, 255, 255))
    draw.rectangle([100, 5, 102, 40], fill=(0, 0, 255))
    draw.rectangle([110, 50, 150, 51], fill=(255, 0, 255))
    bitmap(draw, 120, 10, 8, 4, 2, (255, 255, 0), None, [0x18, 0x3C, 0x7E, 0xFF])
    fw, fh, first = font[0], font[1], font[2]
    per = (fw * fh + 7) // 8
    for i, ch in enumerate("Hi!"):
        at = 4 + (ord(ch) - first) * per
        bitmap(draw, 130 + i * fw, 60, fw, fh, 1, (0, 255, 255), (255, 0, 255), font[at : at + per])
    for i in range(8):
        colour = (255 if i & 4 else 0, 255 if i & 2 else 0, 255 if i & 1 else 0)
        for top in (10, 20):
            image.putpixel((200 + i % 4, top + i // 4), colour)
    if board == "cmm2":
        draw.line([(300, 5), (309, 5)], fill=(255, 0, 0))
    else:
        circle(image, 250, 150, 20, 3, (255, 255, 255), (0, 0, 255), 1.0)
        circle(image, 60, 180, 10, 1, (0, 255, 0), None, 2.0)
        triangle(image, draw, [(150, 150), (200, 190), (140, 200)], (255, 0, 0), (0, 255, 0))
    return image


def main():
    picture, board, font_file = sys.argv[1], sys.argv[2], sys.argv[3]
    got = Image.open(picture).convert("RGB")
    want = expected(board, got.size, font_bytes(font_file))
    differences = [(x, y) for y in range(got.height) for x in range(got.width)
                   if got.getpixel((x, y)) != want.getpixel((x, y))]
    for x, y in differences[:12]:
        print("pixel (%d, %d): drawn %s, expected %s" % (x, y, got.getpixel((x, y)), want.getpixel((x, y))))
    print("%d of %d pixels differ" % (len(differences), got.width * got.height))
    sys.exit(1 if differences else 0)


main()
