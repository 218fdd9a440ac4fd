#!/usr/bin/env python3
"""Draws the plug-in's icon and writes it as a Windows .ico file.

The icon group holds a 32x32 and a 16x16 image, 4 bits per pixel in the
standard 16-colour palette, with a transparent margin of one pixel: a
miniature window (grey frame, dark-blue title bar with caption buttons at
its right, black client area) showing a small scene: white stars, a yellow
trace and red hills with dark-red shading.

Usage: make_icon.py OUTPUT.ico
"""

import math
import struct
import sys

# The standard 16-colour palette, as (red, green, blue).
PALETTE = [
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
]
BLACK, DARK_RED, NAVY, SILVER, GREY, RED, YELLOW, WHITE = 0, 1, 4, 7, 8, 9, 11, 15
CLEAR = None  # transparent pixel


def new_image(size):
    return [[CLEAR] * size for _ in range(size)]


def fill(img, x0, y0, x1, y1, colour):
    """Fills the rectangle x0..x1, y0..y1 (inclusive)."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            img[y][x] = colour


def draw_window(img, size):
    """The miniature window; returns the client rectangle (inclusive)."""
    last = size - 2  # one-pixel transparent margin
    big = size >= 32
    fill(img, 1, 1, last, last, SILVER)
    # Shading of the frame: light top and left, dark bottom and right.
    for i in range(1, last + 1):
        img[last][i] = GREY
        img[i][last] = GREY
    if big:
        for i in range(1, last + 1):
            img[1][i] = WHITE if i < last else GREY
            img[i][1] = WHITE if i < last else GREY
    # Title bar.
    bar_top, bar_bottom = (3, 8) if big else (2, 4)
    fill(img, 3 if big else 2, bar_top, last - 2 if big else last - 1, bar_bottom, NAVY)
    # Caption buttons at the right of the title bar.
    if big:
        for right in (last - 3, last - 9):
            fill(img, right - 4, bar_top + 1, right, bar_bottom - 1, SILVER)
            for i in range(right - 4, right + 1):
                img[bar_bottom - 1][i] = GREY
            img[bar_top + 1][right] = GREY
        # A cross on the close button, a bar on the minimize button.
        cx, cy = last - 5, (bar_top + bar_bottom) // 2
        img[cy - 1][cx - 1] = img[cy][cx] = img[cy + 1][cx + 1] = BLACK
        img[cy - 1][cx + 1] = img[cy + 1][cx - 1] = BLACK
        for i in range(last - 12, last - 9):
            img[bar_bottom - 2][i] = BLACK
    else:
        img[bar_top + 1][last - 2] = SILVER
        img[bar_top + 1][last - 4] = SILVER
    # Client area.
    client = (3, bar_bottom + 2, last - 2, last - 2) if big else (2, bar_bottom + 1, last - 1, last - 1)
    fill(img, *client, BLACK)
    return client


def draw_scene(img, client, size):
    x0, y0, x1, y1 = client
    w, h = x1 - x0 + 1, y1 - y0 + 1
    big = size >= 32
    # Red hills along the bottom, dark red on their shaded flanks.
    for x in range(x0, x1 + 1):
        t = (x - x0) / max(w - 1, 1)
        top = y1 - round((0.30 + 0.22 * math.sin(t * 2 * math.pi * 1.2 + 0.6)) * h * 0.9)
        slope = math.cos(t * 2 * math.pi * 1.2 + 0.6)
        for y in range(max(top, y0), y1 + 1):
            img[y][x] = DARK_RED if (slope < 0 or y > top + (3 if big else 1)) else RED
    # A yellow trace across the sky.
    mid = y0 + h * 0.38
    amp = h * (0.16 if big else 0.18)
    prev = None
    for x in range(x0, x1 + 1):
        t = (x - x0) / max(w - 1, 1)
        y = round(mid + amp * math.sin(t * 2 * math.pi * 1.5))
        if prev is not None:
            for yy in range(min(prev, y), max(prev, y) + 1):
                img[yy][x] = YELLOW
        img[y][x] = YELLOW
        prev = y
    # White stars.
    stars = [(0.10, 0.08), (0.55, 0.05), (0.85, 0.15), (0.35, 0.12)] if big else [(0.2, 0.0), (0.8, 0.1)]
    for sx, sy in stars:
        img[y0 + round(sy * (h - 1))][x0 + round(sx * (w - 1))] = WHITE


def bitmap_bytes(img, size):
    """The BITMAPINFOHEADER, palette, XOR image (4 bpp) and AND mask of one icon image."""
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 4, 0, 0, 0, 0, 16, 0)
    palette = b"".join(struct.pack("BBBB", b, g, r, 0) for r, g, b in PALETTE)
    xor_rows, and_rows = [], []
    for row in reversed(img):  # bottom-up
        nibbles = [0 if p is CLEAR else p for p in row]
        data = bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, size, 2))
        xor_rows.append(data + b"\0" * (-len(data) % 4))
        bits = 0
        mask = bytearray()
        for i, p in enumerate(row):
            bits = (bits << 1) | (1 if p is CLEAR else 0)
            if i % 8 == 7:
                mask.append(bits)
                bits = 0
        mask += b"\0" * (-len(mask) % 4)
        and_rows.append(bytes(mask))
    return header + palette + b"".join(xor_rows) + b"".join(and_rows)


def make_image(size):
    img = new_image(size)
    client = draw_window(img, size)
    draw_scene(img, client, size)
    return img


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    images = [(size, bitmap_bytes(make_image(size), size)) for size in (32, 16)]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size, size, 16, 0, 1, 4, len(data), offset)
        offset += len(data)
    out += b"".join(data for _, data in images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)


if __name__ == "__main__":
    main()
