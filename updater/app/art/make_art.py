#!/usr/bin/env python3
"""Draws the progress window's pictures: make_art.py <output folder>.

The pictures are 24-bit bitmaps; magenta (255, 0, 255) marks where the window, or the
control drawn over it, lets what lies beneath show through, so the edges are hard (no
blending into magenta)."""
import math
import os
import struct
import sys

MAGENTA = (255, 0, 255)


def write_bmp(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b), y from the top."""
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up rows
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - width * 3)
        rows.append(bytes(row))
    data = b"".join(rows)
    header = struct.pack("<2sIHHI", b"BM", 54 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


def inside_rounded(x, y, w, h, r):
    cx = min(max(x, r), w - 1 - r)
    cy = min(max(y, r), h - 1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r + r * 0.5


def background(x, y):
    w, h, r = 581, 90, 9
    if not inside_rounded(x, y, w, h, r):
        return MAGENTA
    if not inside_rounded(x, y, w, h, r) or not inside_rounded(x - 1, y - 1, w - 2, h - 2, r - 1):
        return (74, 118, 170)  # outer border
    if y < 31:
        base = mix((44, 78, 122), (30, 56, 94), y / 30.0)
    else:
        base = mix((24, 44, 74), (14, 27, 48), (y - 31) / 58.0)
    if y == 31:
        base = (62, 100, 146)
    if y == 32:
        base = (12, 22, 40)
    # a soft shadow under the progress groove at (20, 36), 542 x 19
    if 19 <= x <= 563 and 35 <= y <= 56:
        base = mix(base, (6, 12, 22), 0.5)
    # a fine highlight along the top edge
    if y == 2 and 8 < x < w - 8:
        base = mix(base, (140, 180, 225), 0.5)
    return base


def progress_back(x, y):
    w, h = 542, 19
    if x == 0 or y == 0 or x == w - 1 or y == h - 1:
        return (8, 16, 28)
    if y == 1:
        return (20, 30, 44)
    return mix((34, 46, 64), (46, 60, 82), (y - 2) / 15.0)


def progress_fill(x, y):
    h = 19
    if y == 0 or y == h - 1:
        return (8, 16, 28)
    if y == 1:
        return (150, 215, 255)
    if y < 9:
        return mix((84, 178, 240), (48, 138, 214), (y - 2) / 6.0)
    return mix((30, 112, 190), (18, 78, 150), (y - 9) / 8.0)


def cancel_strip(x, y):
    frame, fx = divmod(x, 16)
    cx, cy, radius = 7.5, 9.0, 7.2
    d = math.hypot(fx - cx, y - cy)
    if d > radius:
        return MAGENTA
    fills = [(58, 92, 136), (206, 64, 58), (150, 34, 30), (72, 80, 92)]
    crosses = [(226, 232, 242), (255, 255, 255), (236, 200, 196), (132, 138, 148)]
    rims = [(96, 136, 186), (240, 120, 110), (190, 70, 64), (96, 104, 116)]
    u, v = fx - cx, y - cy
    if abs(abs(u) - abs(v)) <= 0.9 and abs(u) <= 3.6 and abs(v) <= 3.6:
        return crosses[frame]
    if d > radius - 1.1:
        return rims[frame]
    return fills[frame]


def icon_pixel(x, y, size):
    """(r, g, b, a): a blue rounded tile with a white downward arrow."""
    s = size / 32.0
    if not inside_rounded(x, y, size, size, max(2, int(6 * s))):
        return (0, 0, 0, 0)
    top = mix((70, 150, 230), (26, 90, 170), y / float(size))
    u, v = x / s, y / s
    shaft = 13 <= u <= 19 and 6 <= v <= 17
    head = 17 <= v <= 26 and abs(u - 16) <= (26 - v) * 1.0
    if shaft or head:
        return (255, 255, 255, 255)
    return top + (255,)


def write_ico(path, sizes):
    images = []
    for size in sizes:
        pixels = bytearray()
        for y in range(size - 1, -1, -1):
            for x in range(size):
                r, g, b, a = icon_pixel(x, y, size)
                pixels += bytes((b, g, r, a))
        mask_stride = ((size + 31) // 32) * 4
        mask = bytearray()
        for y in range(size - 1, -1, -1):
            row = bytearray(mask_stride)
            for x in range(size):
                if icon_pixel(x, y, size)[3] == 0:
                    row[x // 8] |= 0x80 >> (x % 8)
            mask += row
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        images.append((size, header + bytes(pixels) + bytes(mask)))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, blob in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    for _, blob in images:
        out += blob
    with open(path, "wb") as f:
        f.write(out)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    write_bmp(os.path.join(out, "background.bmp"), 581, 90, background)
    write_bmp(os.path.join(out, "progress_back.bmp"), 542, 19, progress_back)
    write_bmp(os.path.join(out, "progress_fill.bmp"), 1, 19, progress_fill)
    write_bmp(os.path.join(out, "cancel.bmp"), 64, 18, cancel_strip)
    write_ico(os.path.join(out, "update.ico"), [32, 16])


if __name__ == "__main__":
    main()
