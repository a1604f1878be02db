#!/usr/bin/env python3
"""Draws the tool's icon and writes res/tessivar.ico (16 to 256 px).

The two halves are the colours of the window's list headings, source (magenta) and target (red), with
a white arrow moving from one into the other under two lines of a list. Run it again after a change:
    python3 res/make_icon.py
"""
import os
import struct
import zlib

SIZES = [16, 20, 24, 32, 40, 48, 64, 128, 256]
MAGENTA = (224, 0, 224)
RED = (230, 24, 24)
WHITE = (255, 255, 255)


def inside_rounded(x, y, r):
    # Unit square with corners of radius r.
    cx = min(max(x, r), 1 - r)
    cy = min(max(y, r), 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def in_arrow(x, y):
    # Shaft from 0.22 to 0.62, head to 0.84, centred at 0.62 high.
    if 0.22 <= x <= 0.62 and abs(y - 0.64) <= 0.07:
        return True
    if 0.58 <= x <= 0.84:
        half = 0.19 * (0.84 - x) / 0.26
        return abs(y - 0.64) <= half
    return False


def in_lines(x, y):
    # Two list lines on the upper part.
    for top in (0.18, 0.30):
        if top <= y <= top + 0.07 and 0.16 <= x <= 0.84:
            return True
    return False


def colour_at(x, y):
    if not inside_rounded(x, y, 0.18):
        return None
    if in_arrow(x, y) or in_lines(x, y):
        return WHITE
    # A slanted split between the halves.
    return MAGENTA if x + 0.25 * (y - 0.5) < 0.5 else RED


def render(size):
    samples = 4
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0
            for sy in range(samples):
                for sx in range(samples):
                    c = colour_at((px + (sx + 0.5) / samples) / size, (py + (sy + 0.5) / samples) / size)
                    if c:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 1
            n = samples * samples
            row.append((r // a, g // a, b // a, 255 * a // n) if a else (0, 0, 0, 0))
        pixels.append(row)
    return pixels


def bmp_entry(pixels):
    size = len(pixels)
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    body = b"".join(bytes((b, g, r, a)) for row in reversed(pixels) for (r, g, b, a) in row)
    stride = ((size + 31) // 32) * 4
    mask = b""
    for row in reversed(pixels):
        line = bytearray(stride)
        for x, (_, _, _, a) in enumerate(row):
            if a == 0:
                line[x // 8] |= 0x80 >> (x % 8)
        mask += bytes(line)
    return header + body + mask


def png_entry(pixels):
    size = len(pixels)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in pixels)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    images = []
    for size in SIZES:
        pixels = render(size)
        images.append((size, png_entry(pixels) if size >= 256 else bmp_entry(pixels)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    directory = b""
    for size, data in images:
        edge = 0 if size >= 256 else size
        directory += struct.pack("<BBBBHHII", edge, edge, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += directory + b"".join(data for _, data in images)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "tessivar.ico")
    with open(path, "wb") as f:
        f.write(out)
    print(f"{path}: {len(out)} bytes, sizes {SIZES}")


if __name__ == "__main__":
    main()
