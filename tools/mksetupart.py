#!/usr/bin/env python3
"""Draws the bitmaps and the icon of setup.exe into setup/res/, with the drawing helpers of
tools/mkshellart.py.

setupimages.bmp: the installer's image list, 72 images of 16 x 16 on the mask colour RGB(0,128,128):
product pictures from entry 1 (a product's image index n is drawn from entry n + 1), the check
boxes at 14 (checked) and 15 (unchecked), the note icon at 69 and the installer's own at 70.
watermark.bmp: the exterior pages' picture (164 x 313); header.bmp: the interior pages' header
picture (49 x 49). Standard library only.

    python3 tools/mksetupart.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkshellart as art  # noqa: E402
from mkshellart import Canvas, write_bmp, write_ico, strip  # noqa: E402

OUT = os.path.join(art.ROOT, "setup", "res")
MASK = (0, 128, 128)
NAVY = (30, 70, 150)
NAVY_DARK = (10, 30, 80)


def monitor(cv):
    cv.frame(0.08, 0.12, 0.92, 0.72, 0.07, (40, 120, 60), art.DARK)
    cv.rect(0.20, 0.30, 0.40, 0.38, art.YELLOW)
    cv.rect(0.20, 0.46, 0.70, 0.52, art.WHITE)
    cv.rect(0.40, 0.72, 0.60, 0.82, art.DARK)
    cv.rect(0.25, 0.82, 0.75, 0.90, art.DARK)


def shield(cv):
    cv.poly([(0.5, 0.06), (0.90, 0.20), (0.84, 0.62), (0.5, 0.94), (0.16, 0.62), (0.10, 0.20)],
            art.DARK)
    cv.poly([(0.5, 0.14), (0.82, 0.25), (0.77, 0.60), (0.5, 0.86), (0.23, 0.60), (0.18, 0.25)],
            art.ORANGE)
    cv.rect(0.44, 0.28, 0.56, 0.72, art.WHITE)
    cv.rect(0.30, 0.44, 0.70, 0.56, art.WHITE)


def document(cv):
    cv.frame(0.18, 0.06, 0.82, 0.94, 0.06, art.WHITE, art.DARK)
    for y in (0.24, 0.38, 0.52, 0.66):
        cv.rect(0.30, y, 0.70, y + 0.06, art.BLUE)


def toolbox(cv):
    cv.frame(0.08, 0.36, 0.92, 0.88, 0.07, art.RED, art.DARK)
    cv.ring(0.5, 0.34, 0.16, 0.07, art.DARK)
    cv.rect(0.08, 0.52, 0.92, 0.58, art.DARK)


def checkbox(cv, checked):
    cv.frame(0.06, 0.06, 0.94, 0.94, 0.08, art.WHITE, art.GREY)
    if checked:
        cv.line(0.24, 0.50, 0.42, 0.70, 0.13, art.BLACK)
        cv.line(0.42, 0.70, 0.78, 0.28, 0.13, art.BLACK)


def note(cv):
    cv.circle(0.5, 0.5, 0.46, NAVY_DARK)
    cv.circle(0.5, 0.5, 0.40, art.BLUE)
    cv.rect(0.43, 0.20, 0.57, 0.33, art.WHITE)
    cv.rect(0.43, 0.40, 0.57, 0.80, art.WHITE)


def setup_box(cv):
    # A carton with the router on its front.
    cv.poly([(0.10, 0.30), (0.40, 0.10), (0.94, 0.10), (0.64, 0.30)], (220, 190, 120))
    cv.poly([(0.64, 0.30), (0.94, 0.10), (0.94, 0.70), (0.64, 0.92)], (170, 130, 60))
    cv.frame(0.06, 0.28, 0.66, 0.94, 0.05, (235, 210, 150), (120, 90, 40))
    cv.rect(0.16, 0.52, 0.56, 0.70, NAVY)
    cv.rect(0.20, 0.58, 0.26, 0.64, art.GREEN)


def image_list(cv, index):
    drawings = {1: lambda c: art.router(c, art.CASE, art.CASE_DARK, art.GREEN), 2: monitor,
                3: shield, 4: document, 5: toolbox,
                6: lambda c: art.router(c, art.BLUE_CASE, art.BLUE_DARK, art.YELLOW),
                14: lambda c: checkbox(c, True), 15: lambda c: checkbox(c, False), 69: note,
                70: setup_box}
    if index in drawings:
        drawings[index](cv)


def watermark():
    width, height = 164, 313
    rows = []
    for y in range(height):
        t = y / (height - 1)
        colour = tuple(int(a + (b - a) * t) for a, b in zip(NAVY, NAVY_DARK))
        rows.append([colour + (255,)] * width)
    cv = Canvas(128)
    setup_box(cv)
    for y, row in enumerate(cv.pixels(False)):
        for x, (r, g, b, a) in enumerate(row):
            if a:
                base = rows[150 + y][18 + x]
                k = a / 255
                rows[150 + y][18 + x] = (int(base[0] + (r - base[0]) * k),
                                         int(base[1] + (g - base[1]) * k),
                                         int(base[2] + (b - base[2]) * k), 255)
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    write_bmp(os.path.join(OUT, "setupimages.bmp"), strip(image_list, 72, 16), MASK)
    write_bmp(os.path.join(OUT, "watermark.bmp"), watermark(), NAVY)
    cv = Canvas(49)
    setup_box(cv)
    write_bmp(os.path.join(OUT, "header.bmp"), cv.pixels(False), (255, 255, 255))
    write_ico(os.path.join(OUT, "setup.ico"), setup_box, (16, 32, 48))
    return 0


if __name__ == "__main__":
    sys.exit(main())
