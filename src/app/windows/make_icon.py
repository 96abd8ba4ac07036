#!/usr/bin/env python3
"""Draws the program icon and writes it as a Windows .ico file.

The design: a blue rounded tile holding a white folded page with three text
lines and a round downward arrow badge. Every size is drawn from the same
shapes, supersampled for smooth edges, and stored as a PNG image.
Usage: make_icon.py <output.ico>
"""
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)
SUPERSAMPLE = 4

BLUE = (28, 92, 168)
PAGE = (255, 255, 255)
INK = (120, 140, 165)
BADGE = (242, 146, 30)


def inside_rounded_rect(x, y, left, top, right, bottom, radius):
    if x < left or x > right or y < top or y > bottom:
        return False
    cx = min(max(x, left + radius), right - radius)
    cy = min(max(y, top + radius), bottom - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y):
    """Colour of the unit square point (x, y), or None where transparent."""
    if not inside_rounded_rect(x, y, 0.02, 0.02, 0.98, 0.98, 0.18):
        return None
    colour = BLUE
    # The page, with its top right corner folded.
    folded = x > 0.56 and y < 0.14 + (x - 0.56)
    if 0.22 <= x <= 0.70 and 0.14 <= y <= 0.80 and not folded:
        colour = PAGE
        for line_top in (0.34, 0.46, 0.58):
            if 0.30 <= x <= 0.62 and line_top <= y <= line_top + 0.05:
                colour = INK
    # The badge with its arrow.
    bx, by, br = 0.70, 0.72, 0.20
    if (x - bx) ** 2 + (y - by) ** 2 <= br ** 2:
        colour = BADGE
        shaft = abs(x - bx) <= 0.035 and by - 0.12 <= y <= by + 0.02
        head = y >= by - 0.01 and y <= by + 0.11 and abs(x - bx) <= (by + 0.11 - y) * 0.9
        if shaft or head:
            colour = PAGE
    return colour


def render(size):
    rows = []
    n = SUPERSAMPLE
    for py in range(size):
        row = bytearray([0])  # PNG filter type: none
        for px in range(size):
            r = g = b = a = 0
            for sy in range(n):
                for sx in range(n):
                    c = colour_at((px + (sx + 0.5) / n) / size, (py + (sy + 0.5) / n) / size)
                    if c is not None:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            if a:
                row += bytes((r // a, g // a, b // a, 255 * a // (n * n)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return png(size, b"".join(rows))


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def png(size, raw):
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def ico(images):
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries = b""
    data = b""
    for size, image in images:
        dim = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return out + entries + data


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: make_icon.py <output.ico>")
    images = [(size, render(size)) for size in SIZES]
    with open(sys.argv[1], "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
