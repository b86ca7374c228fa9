#!/usr/bin/env python3
"""Draws the setup wizard's bitmaps of brontav.exe.

    wizard/watermark.bmp  the exterior pages' watermark (164 x 313): a router under a blue sky
    wizard/header.bmp     the interior pages' header image (49 x 49)

Standard library only:  python3 tools/mkwizart.py
"""
import math
import os
import struct

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, "brontav", "shell", "res")


def write_bmp(path, pixels):
    """24-bit bottom-up BMP of rows of (r, g, b)."""
    h, w = len(pixels), len(pixels[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(header + info + data)


def router(rows, cx, cy, scale):
    """A router case with its LEDs and two antennas, centred at (cx, cy)."""
    w, h = int(70 * scale), int(22 * scale)
    x0, y0 = cx - w // 2, cy - h // 2
    for y in range(y0, y0 + h):
        for x in range(x0, x0 + w):
            shade = 200 - int(40 * (y - y0) / h)
            rows[y][x] = (shade + 20, shade + 10, shade - 10)
    for y in range(y0, y0 + h):
        rows[y][x0] = rows[y][x0 + w - 1] = (90, 80, 60)
    for x in range(x0, x0 + w):
        rows[y0][x] = rows[y0 + h - 1][x] = (90, 80, 60)
    for i in range(5):
        lx = x0 + int((10 + i * 9) * scale)
        for y in range(cy - 2, cy + 2):
            for x in range(lx, lx + max(2, int(3 * scale))):
                rows[y][x] = (0, 190, 0) if i < 4 else (240, 160, 0)
    for ax in (x0 + int(8 * scale), x0 + w - int(10 * scale)):
        for y in range(y0 - int(26 * scale), y0):
            for x in range(ax, ax + max(2, int(3 * scale))):
                rows[y][x] = (60, 60, 60)


def watermark():
    w, h = 164, 313
    rows = []
    for y in range(h):
        t = y / (h - 1)
        rows.append([(int(30 + 60 * t), int(70 + 90 * t), int(150 + 90 * t))] * w)
    # Rising waves of a signal behind the device.
    for r in (40, 60, 80, 100):
        for a in range(0, 180):
            angle = math.radians(200 + a * 0.78)
            x = int(82 + r * math.cos(angle))
            y = int(230 + r * math.sin(angle))
            if 0 <= x < w and 0 <= y < h:
                rows[y][x] = (230, 240, 255)
    router(rows, 82, 245, 1.6)
    return rows


def header():
    s = 49
    rows = [[(255, 255, 255)] * s for _ in range(s)]
    router(rows, 24, 32, 0.6)
    for r in (10, 16):
        for a in range(0, 120):
            angle = math.radians(210 + a)
            x = int(24 + r * math.cos(angle))
            y = int(26 + r * math.sin(angle))
            if 0 <= x < s and 0 <= y < s:
                rows[y][x] = (30, 90, 200)
    return rows


def main():
    write_bmp(os.path.join(RES, "wizard", "watermark.bmp"), watermark())
    write_bmp(os.path.join(RES, "wizard", "header.bmp"), header())


if __name__ == "__main__":
    main()
