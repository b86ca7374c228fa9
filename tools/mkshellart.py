#!/usr/bin/env python3
"""Draws the bitmaps and icons of brontav.exe into brontav/shell/res/.

Shapes are described in a 0..1 square and rasterised with 4x4 supersampling, so every size
comes from the same drawing. Masked bitmaps (device images) keep hard edges against the mask
colour RGB(0,128,128); toolbar strips sit on RGB(192,192,192), which the common controls map to
the button face; icons get an alpha channel. Standard library only.

    python3 tools/mkshellart.py            # writes the files
"""
import math
import os
import struct
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "brontav", "shell", "res")
SS = 4  # supersampling per axis

# Colours
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
DARK = (64, 64, 64)
GREY = (128, 128, 128)
LIGHT = (200, 200, 200)
CASE = (214, 206, 186)      # router case
CASE_DARK = (150, 140, 120)
BLUE_CASE = (150, 180, 225)  # variant for devices with the configuration state bit
BLUE_DARK = (60, 90, 150)
GREEN = (0, 170, 0)
RED = (210, 20, 20)
YELLOW = (250, 210, 0)
ORANGE = (240, 140, 0)
BLUE = (20, 80, 200)
FOLDER = (240, 200, 80)
FOLDER_DARK = (180, 130, 20)


class Canvas:
    def __init__(self, size):
        self.size = size
        self.n = size * SS
        self.px = [None] * (self.n * self.n)

    def _put(self, x, y, c):
        if 0 <= x < self.n and 0 <= y < self.n:
            self.px[y * self.n + x] = c

    def rect(self, x0, y0, x1, y1, c):
        n = self.n
        for y in range(int(y0 * n), int(math.ceil(y1 * n))):
            for x in range(int(x0 * n), int(math.ceil(x1 * n))):
                self._put(x, y, c)

    def frame(self, x0, y0, x1, y1, w, fill, edge):
        self.rect(x0, y0, x1, y1, edge)
        self.rect(x0 + w, y0 + w, x1 - w, y1 - w, fill)

    def circle(self, cx, cy, r, c):
        n = self.n
        for y in range(int((cy - r) * n), int(math.ceil((cy + r) * n))):
            for x in range(int((cx - r) * n), int(math.ceil((cx + r) * n))):
                dx, dy = (x + 0.5) / n - cx, (y + 0.5) / n - cy
                if dx * dx + dy * dy <= r * r:
                    self._put(x, y, c)

    def ring(self, cx, cy, r, w, c):
        n = self.n
        for y in range(int((cy - r) * n), int(math.ceil((cy + r) * n))):
            for x in range(int((cx - r) * n), int(math.ceil((cx + r) * n))):
                dx, dy = (x + 0.5) / n - cx, (y + 0.5) / n - cy
                d = math.sqrt(dx * dx + dy * dy)
                if r - w <= d <= r:
                    self._put(x, y, c)

    def line(self, x0, y0, x1, y1, w, c):
        n = self.n
        minx, maxx = min(x0, x1) - w, max(x0, x1) + w
        miny, maxy = min(y0, y1) - w, max(y0, y1) + w
        dx, dy = x1 - x0, y1 - y0
        ll = dx * dx + dy * dy or 1e-9
        for y in range(int(miny * n), int(math.ceil(maxy * n))):
            for x in range(int(minx * n), int(math.ceil(maxx * n))):
                px, py = (x + 0.5) / n, (y + 0.5) / n
                t = max(0.0, min(1.0, ((px - x0) * dx + (py - y0) * dy) / ll))
                qx, qy = x0 + t * dx - px, y0 + t * dy - py
                if qx * qx + qy * qy <= (w / 2) ** 2:
                    self._put(x, y, c)

    def poly(self, pts, c):
        n = self.n
        ys = [p[1] for p in pts]
        for y in range(int(min(ys) * n), int(math.ceil(max(ys) * n))):
            fy = (y + 0.5) / n
            xs = []
            for i in range(len(pts)):
                (ax, ay), (bx, by) = pts[i], pts[(i + 1) % len(pts)]
                if (ay <= fy < by) or (by <= fy < ay):
                    xs.append(ax + (fy - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for i in range(0, len(xs) - 1, 2):
                for x in range(int(xs[i] * n), int(math.ceil(xs[i + 1] * n))):
                    if xs[i] <= (x + 0.5) / n <= xs[i + 1]:
                        self._put(x, y, c)

    def pixels(self, hard):
        """Rows of (r, g, b, alpha 0..255); hard edges give alpha 0 or 255."""
        rows = []
        for y in range(self.size):
            row = []
            for x in range(self.size):
                cs = []
                for sy in range(SS):
                    for sx in range(SS):
                        c = self.px[(y * SS + sy) * self.n + x * SS + sx]
                        if c is not None:
                            cs.append(c)
                cover = len(cs) / (SS * SS)
                if not cs or (hard and cover < 0.5):
                    row.append((0, 0, 0, 0))
                    continue
                r = sum(c[0] for c in cs) // len(cs)
                g = sum(c[1] for c in cs) // len(cs)
                b = sum(c[2] for c in cs) // len(cs)
                row.append((r, g, b, 255 if hard else int(round(cover * 255))))
            rows.append(row)
        return rows


# ---------------------------------------------------------------------------------------------
# Drawings

def router(cv, case, dark, led):
    # Box with a front panel, two antennas and a row of LEDs.
    cv.line(0.28, 0.42, 0.20, 0.10, 0.07, dark)
    cv.line(0.72, 0.42, 0.80, 0.10, 0.07, dark)
    cv.frame(0.06, 0.40, 0.94, 0.80, 0.06, case, dark)
    cv.rect(0.12, 0.60, 0.88, 0.64, dark)
    for i, x in enumerate((0.20, 0.34, 0.48)):
        cv.rect(x, 0.48, x + 0.08, 0.55, led if i == 0 else (GREY if led is None else led))
    cv.rect(0.62, 0.48, 0.84, 0.55, dark)


def badge_error(cv):
    cv.circle(0.74, 0.74, 0.25, WHITE)
    cv.circle(0.74, 0.74, 0.21, RED)
    cv.line(0.65, 0.65, 0.83, 0.83, 0.08, WHITE)
    cv.line(0.83, 0.65, 0.65, 0.83, 0.08, WHITE)


def badge_unknown(cv):
    cv.circle(0.74, 0.74, 0.25, WHITE)
    cv.circle(0.74, 0.74, 0.21, GREY)
    cv.ring(0.74, 0.69, 0.09, 0.05, WHITE)
    cv.rect(0.66, 0.60, 0.74, 0.71, GREY)
    cv.rect(0.715, 0.74, 0.765, 0.82, WHITE)
    cv.rect(0.715, 0.85, 0.765, 0.90, WHITE)


def star(cv, cx, cy, r, c, edge):
    pts = []
    for i in range(10):
        a = -math.pi / 2 + i * math.pi / 5
        rr = r if i % 2 == 0 else r * 0.45
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    big = [(cx + (x - cx) * 1.25, cy + (y - cy) * 1.25) for x, y in pts]
    cv.poly(big, edge)
    cv.poly(pts, c)


def badge_wrench(cv):
    cv.circle(0.74, 0.74, 0.25, WHITE)
    cv.circle(0.74, 0.74, 0.21, ORANGE)
    cv.line(0.64, 0.84, 0.80, 0.68, 0.09, WHITE)
    cv.circle(0.81, 0.67, 0.08, WHITE)
    cv.circle(0.84, 0.64, 0.04, ORANGE)


def device_image(cv, index):
    blue = index >= 5 and index <= 9
    case, dark = (BLUE_CASE, BLUE_DARK) if blue else (CASE, CASE_DARK)
    kind = {0: "ok", 1: "err", 2: "unk", 3: "empty", 4: "service",
            5: "ok", 6: "err", 7: "unk", 8: "empty", 9: "service"}.get(index)
    if index == 10:
        router(cv, LIGHT, GREY, None)
        return
    if index >= 11:
        open_ = index in (12, 14)
        folder(cv, open_)
        if index >= 13:
            star(cv, 0.76, 0.28, 0.2, YELLOW, FOLDER_DARK)
        return
    router(cv, case, dark, GREEN if kind in ("ok", "empty", "service") else None)
    if kind == "err":
        badge_error(cv)
    elif kind == "unk":
        badge_unknown(cv)
    elif kind == "empty":
        star(cv, 0.76, 0.76, 0.2, YELLOW, ORANGE)
    elif kind == "service":
        badge_wrench(cv)


def folder(cv, open_):
    cv.poly([(0.06, 0.22), (0.36, 0.22), (0.44, 0.32), (0.90, 0.32), (0.90, 0.86), (0.06, 0.86)],
            FOLDER_DARK)
    cv.poly([(0.10, 0.28), (0.34, 0.28), (0.42, 0.38), (0.86, 0.38), (0.86, 0.82), (0.10, 0.82)],
            FOLDER)
    if open_:
        cv.poly([(0.20, 0.48), (0.98, 0.48), (0.86, 0.86), (0.06, 0.86)], FOLDER_DARK)
        cv.poly([(0.24, 0.53), (0.92, 0.53), (0.82, 0.82), (0.12, 0.82)], (252, 226, 130))


def tool_image(cv, index):
    if index == 0:  # New
        router(cv, CASE, CASE_DARK, GREEN)
        cv.rect(0.64, 0.04, 0.76, 0.40, GREEN)
        cv.rect(0.52, 0.16, 0.88, 0.28, GREEN)
    elif index == 1:  # Find
        cv.ring(0.40, 0.40, 0.30, 0.10, DARK)
        cv.circle(0.40, 0.40, 0.21, (200, 230, 255))
        cv.line(0.62, 0.62, 0.90, 0.90, 0.16, DARK)
    elif index == 2:  # Delete
        cv.line(0.18, 0.18, 0.82, 0.82, 0.18, RED)
        cv.line(0.82, 0.18, 0.18, 0.82, 0.18, RED)
    elif index == 3:  # Check
        router(cv, CASE, CASE_DARK, GREEN)
        cv.line(0.46, 0.80, 0.62, 0.94, 0.12, GREEN)
        cv.line(0.62, 0.94, 0.96, 0.56, 0.12, GREEN)
    elif index == 4:  # Check All
        cv.line(0.06, 0.50, 0.24, 0.68, 0.11, GREEN)
        cv.line(0.24, 0.68, 0.56, 0.28, 0.11, GREEN)
        cv.line(0.38, 0.66, 0.56, 0.84, 0.11, GREEN)
        cv.line(0.56, 0.84, 0.94, 0.36, 0.11, GREEN)
    elif index == 5:  # Configure
        for i in range(8):
            a = i * math.pi / 4
            cv.line(0.5, 0.5, 0.5 + 0.40 * math.cos(a), 0.5 + 0.40 * math.sin(a), 0.16, DARK)
        cv.circle(0.5, 0.5, 0.30, DARK)
        cv.circle(0.5, 0.5, 0.25, GREY)
        cv.circle(0.5, 0.5, 0.11, (192, 192, 192))
    elif index == 6:  # Setup Wizard
        cv.line(0.14, 0.88, 0.62, 0.40, 0.12, DARK)
        cv.line(0.52, 0.50, 0.62, 0.40, 0.12, WHITE)
        star(cv, 0.72, 0.28, 0.2, YELLOW, ORANGE)
    elif index == 7:  # Monitor Device
        cv.frame(0.06, 0.10, 0.94, 0.72, 0.07, (0, 60, 0), DARK)
        cv.line(0.16, 0.56, 0.34, 0.36, 0.06, (0, 230, 0))
        cv.line(0.34, 0.36, 0.50, 0.50, 0.06, (0, 230, 0))
        cv.line(0.50, 0.50, 0.80, 0.22, 0.06, (0, 230, 0))
        cv.rect(0.40, 0.72, 0.60, 0.82, DARK)
        cv.rect(0.24, 0.82, 0.76, 0.90, DARK)
    elif index == 8:  # Save Configuration to File
        cv.frame(0.10, 0.10, 0.90, 0.90, 0.06, BLUE, (10, 40, 120))
        cv.rect(0.26, 0.12, 0.74, 0.40, WHITE)
        cv.rect(0.58, 0.16, 0.68, 0.34, DARK)
        cv.rect(0.24, 0.56, 0.76, 0.86, LIGHT)
    elif index == 9:  # Restore Configuration from File
        folder(cv, True)
        cv.poly([(0.58, 0.02), (0.86, 0.24), (0.66, 0.24), (0.66, 0.40), (0.50, 0.40),
                 (0.50, 0.24), (0.30, 0.24)], GREEN)
    elif index == 10:  # Firmware Upload
        cv.frame(0.14, 0.40, 0.86, 0.86, 0.05, DARK, BLACK)
        for i in range(5):
            x = 0.20 + i * 0.13
            cv.rect(x, 0.86, x + 0.06, 0.96, GREY)
        cv.poly([(0.50, 0.02), (0.80, 0.30), (0.62, 0.30), (0.62, 0.52), (0.38, 0.52),
                 (0.38, 0.30), (0.20, 0.30)], GREEN)
    elif index == 11:  # Options
        for i, (y, x) in enumerate(((0.24, 0.30), (0.50, 0.66), (0.76, 0.44))):
            cv.rect(0.08, y - 0.04, 0.92, y + 0.04, DARK)
            cv.frame(x - 0.10, y - 0.12, x + 0.10, y + 0.12, 0.05, BLUE, (10, 40, 120))
    elif index == 12:  # Help Topics
        cv.circle(0.5, 0.5, 0.44, BLUE)
        cv.ring(0.5, 0.38, 0.17, 0.10, WHITE)
        cv.rect(0.30, 0.30, 0.45, 0.45, BLUE)
        cv.rect(0.44, 0.50, 0.56, 0.64, WHITE)
        cv.rect(0.44, 0.70, 0.56, 0.82, WHITE)


def program_icon(cv):
    cv.frame(0.02, 0.02, 0.98, 0.98, 0.05, (30, 70, 150), (10, 30, 80))
    router(cv, CASE, CASE_DARK, GREEN)
    cv.rect(0.12, 0.84, 0.88, 0.90, (120, 170, 240))


def question_icon(cv):
    cv.circle(0.5, 0.5, 0.46, (10, 40, 120))
    cv.circle(0.5, 0.5, 0.42, BLUE)
    cv.ring(0.5, 0.38, 0.18, 0.10, WHITE)
    cv.rect(0.28, 0.30, 0.45, 0.46, BLUE)
    cv.rect(0.44, 0.52, 0.56, 0.66, WHITE)
    cv.rect(0.44, 0.72, 0.56, 0.84, WHITE)


def clock_icon(cv):
    cv.circle(0.5, 0.5, 0.46, DARK)
    cv.circle(0.5, 0.5, 0.40, WHITE)
    for i in range(12):
        a = i * math.pi / 6
        cv.line(0.5 + 0.31 * math.cos(a), 0.5 + 0.31 * math.sin(a),
                0.5 + 0.37 * math.cos(a), 0.5 + 0.37 * math.sin(a), 0.04, DARK)
    cv.line(0.5, 0.5, 0.5, 0.22, 0.07, BLACK)
    cv.line(0.5, 0.5, 0.70, 0.58, 0.07, BLACK)
    cv.circle(0.5, 0.5, 0.05, RED)


def about_image(cv):
    cv.rect(0.0, 0.0, 1.0, 1.0, (30, 70, 150))
    cv.rect(0.0, 0.72, 1.0, 1.0, (10, 30, 80))
    router(cv, CASE, CASE_DARK, GREEN)


# ---------------------------------------------------------------------------------------------
# File writers

def dib_bits(rows, background):
    """24-bit bottom-up DIB rows, each padded to four bytes; transparent pixels take the
    background colour."""
    w = len(rows[0])
    stride = (w * 3 + 3) & ~3
    data = bytearray()
    for row in reversed(rows):
        line = bytearray()
        for r, g, b, a in row:
            if a < 128:
                r, g, b = background
            line += bytes((b, g, r))
        line += b"\0" * (stride - len(line))
        data += line
    return bytes(data)


def write_bmp(path, rows, background):
    """24-bit bottom-up BMP; transparent pixels take the background colour."""
    h, w = len(rows), len(rows[0])
    data = dib_bits(rows, background)
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def strip(draw, count, size):
    rows = [[] for _ in range(size)]
    for i in range(count):
        cv = Canvas(size)
        draw(cv, i)
        for y, row in enumerate(cv.pixels(True)):
            rows[y] += row
    return rows


def write_ico(path, draw, sizes):
    images = []
    for size in sizes:
        cv = Canvas(size)
        draw(cv)
        rows = cv.pixels(False)
        xor = bytearray()
        for row in reversed(rows):
            for r, g, b, a in row:
                xor += bytes((b, g, r, a))
        mask_stride = ((size + 31) // 32) * 4
        andm = bytearray()
        for row in reversed(rows):
            bits = bytearray(mask_stride)
            for x, (_, _, _, a) in enumerate(row):
                if a == 0:
                    bits[x // 8] |= 0x80 >> (x % 8)
            andm += bits
        info = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(andm),
                           0, 0, 0, 0)
        images.append((size, info + xor + andm))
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
    os.makedirs(OUT, exist_ok=True)
    mask = (0, 128, 128)
    face = (192, 192, 192)
    for size, name in ((16, "devices16.bmp"), (20, "devices20.bmp"), (32, "devices32.bmp")):
        write_bmp(os.path.join(OUT, name), strip(device_image, 15, size), mask)
    for size, name in ((16, "toolbar16.bmp"), (20, "toolbar20.bmp")):
        write_bmp(os.path.join(OUT, name), strip(tool_image, 13, size), face)
    cv = Canvas(64)
    about_image(cv)
    write_bmp(os.path.join(OUT, "about.bmp"), cv.pixels(True), (30, 70, 150))
    write_ico(os.path.join(OUT, "brontav.ico"), program_icon, (16, 32, 48))
    write_ico(os.path.join(OUT, "question.ico"), question_icon, (16, 32))
    write_ico(os.path.join(OUT, "clock.ico"), clock_icon, (16, 32))
    return 0


if __name__ == "__main__":
    sys.exit(main())
