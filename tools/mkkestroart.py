#!/usr/bin/env python3
"""Draws the bitmaps and icons of kestro.exe into kestro/app/res/.

Reuses the canvas, shapes and writers of tools/mkshellart.py. Tree and tray images are masked
strips on RGB(0,128,128); icons get an alpha channel. Standard library only.

    python3 tools/mkkestroart.py            # writes the files
"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkshellart as art  # noqa: E402

OUT = os.path.join(art.ROOT, "kestro", "app", "res")
MASK = (0, 128, 128)
LEDS = (art.GREEN, art.YELLOW, art.RED, art.GREY, art.BLUE, art.ORANGE)


def led(cv, c):
    cv.circle(0.5, 0.5, 0.34, art.DARK)
    cv.circle(0.5, 0.5, 0.28, c)
    cv.circle(0.42, 0.40, 0.08, art.WHITE)


def port(cv, c):
    cv.frame(0.10, 0.22, 0.90, 0.78, 0.07, art.LIGHT, art.DARK)
    cv.rect(0.30, 0.40, 0.70, 0.66, art.DARK)
    cv.rect(0.40, 0.32, 0.60, 0.40, art.DARK)
    cv.rect(0.16, 0.28, 0.28, 0.38, c)


def link(cv, c):
    cv.line(0.12, 0.70, 0.42, 0.30, 0.10, c)
    cv.line(0.42, 0.30, 0.58, 0.70, 0.10, c)
    cv.line(0.58, 0.70, 0.88, 0.30, 0.10, c)


def sign(cv, c, mark):
    cv.circle(0.5, 0.5, 0.44, art.WHITE)
    cv.circle(0.5, 0.5, 0.38, c)
    if mark == "!":
        cv.rect(0.44, 0.24, 0.56, 0.58, art.WHITE)
        cv.rect(0.44, 0.66, 0.56, 0.77, art.WHITE)
    else:
        cv.rect(0.44, 0.24, 0.56, 0.35, art.WHITE)
        cv.rect(0.44, 0.42, 0.56, 0.77, art.WHITE)


def phone(cv):
    # The overlay: a small handset in the lower left corner.
    cv.line(0.08, 0.78, 0.40, 0.78, 0.14, art.BLACK)
    cv.rect(0.04, 0.66, 0.14, 0.90, art.BLACK)
    cv.rect(0.34, 0.66, 0.44, 0.90, art.BLACK)


def check_box(cv, on):
    cv.frame(0.15, 0.15, 0.85, 0.85, 0.08, art.WHITE, art.DARK)
    if on:
        cv.line(0.28, 0.50, 0.45, 0.70, 0.12, art.BLACK)
        cv.line(0.45, 0.70, 0.74, 0.30, 0.12, art.BLACK)


def radio(cv, on):
    cv.circle(0.5, 0.5, 0.36, art.DARK)
    cv.circle(0.5, 0.5, 0.29, art.WHITE)
    if on:
        cv.circle(0.5, 0.5, 0.14, art.BLACK)


def tree_image(cv, i):
    # 0-5 devices with a coloured LED, 6-11 LEDs, 12-17 ports, 18-23 links,
    # 24-26 information, warning and error signs, 27 folder, 28-30 spare LEDs, 31 overlay,
    # 32 spare, 33-34 check box clear and set, 35-36 radio choice clear and set.
    if i >= 33:
        (check_box if i < 35 else radio)(cv, i in (34, 36))
        return
    if i == 32:
        led(cv, art.GREY)
        return
    if i < 6:
        art.router(cv, art.CASE, art.CASE_DARK, LEDS[i])
    elif i < 12:
        led(cv, LEDS[i - 6])
    elif i < 18:
        port(cv, LEDS[i - 12])
    elif i < 24:
        link(cv, LEDS[i - 18])
    elif i == 24:
        sign(cv, art.BLUE, "i")
    elif i == 25:
        sign(cv, art.ORANGE, "!")
    elif i == 26:
        sign(cv, art.RED, "!")
    elif i == 27:
        art.folder(cv, False)
    elif i < 31:
        led(cv, (art.WHITE, art.BLACK, (120, 0, 160))[i - 28])
    else:
        phone(cv)


def tray_image(cv, state):
    # All well, a connection, a fault.
    art.router(cv, art.CASE, art.CASE_DARK, (art.GREEN, art.YELLOW, art.RED)[state])
    if state == 2:
        art.badge_error(cv)


def program_icon(cv):
    cv.frame(0.02, 0.02, 0.98, 0.98, 0.05, (20, 110, 90), (5, 50, 40))
    cv.ring(0.5, 0.62, 0.40, 0.05, (160, 230, 200))
    cv.ring(0.5, 0.62, 0.28, 0.05, (160, 230, 200))
    art.router(cv, art.CASE, art.CASE_DARK, art.GREEN)


def about_image(cv):
    cv.rect(0.0, 0.0, 1.0, 1.0, (20, 110, 90))
    cv.rect(0.0, 0.72, 1.0, 1.0, (5, 50, 40))
    art.router(cv, art.CASE, art.CASE_DARK, art.GREEN)


def main():
    os.makedirs(OUT, exist_ok=True)
    art.write_bmp(os.path.join(OUT, "tree16.bmp"), art.strip(tree_image, 37, 16), MASK)
    art.write_bmp(os.path.join(OUT, "tray16.bmp"), art.strip(tray_image, 3, 16), MASK)
    art.write_bmp(os.path.join(OUT, "tray20.bmp"), art.strip(tray_image, 3, 20), MASK)
    cv = art.Canvas(64)
    about_image(cv)
    art.write_bmp(os.path.join(OUT, "about.bmp"), cv.pixels(True), (20, 110, 90))
    art.write_ico(os.path.join(OUT, "kestro.ico"), program_icon, (16, 32, 48))
    art.write_ico(os.path.join(OUT, "question.ico"), art.question_icon, (16, 32))
    return 0


if __name__ == "__main__":
    sys.exit(main())
