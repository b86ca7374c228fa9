#!/usr/bin/env python3
"""Draws the images of the configuration dialogs into brontav/shell/res/dialogs/.

icons16.bmp: the 16-pixel image strip (mask RGB(0,128,128)) of the static table menus (images
0-6: on, off, warning state, interface, line, port, user) and of the static icons (number + 7:
information, warning, error, question, note, lock, clock, network, telephone).
sheet.bmp: the mark at the bottom left of the configuration sheet, on the 3D face grey that
LR_LOADMAP3DCOLORS maps to the system colours. grouplogo.bmp: the picture beside a group_logo.
moveup.ico, movedown.ico: the move buttons of the table dialog; notice.ico: the simplified-view
notice. Uses the drawing helpers of tools/mkshellart.py; standard library only.

    python3 tools/mkdlgart.py
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from mkshellart import (BLACK, BLUE, CASE, CASE_DARK, DARK, GREEN, GREY, LIGHT, ORANGE, RED,  # noqa
                        WHITE, YELLOW, Canvas, router, strip, write_bmp, write_ico)

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "brontav", "shell", "res", "dialogs")


def disc(cv, c, edge=DARK):
    cv.circle(0.5, 0.5, 0.42, edge)
    cv.circle(0.5, 0.5, 0.34, c)


def sign(cv, c, mark):
    disc(cv, c)
    if mark == "i":
        cv.rect(0.44, 0.42, 0.56, 0.76, WHITE)
        cv.rect(0.44, 0.22, 0.56, 0.33, WHITE)
    elif mark == "!":
        cv.rect(0.44, 0.2, 0.56, 0.58, WHITE)
        cv.rect(0.44, 0.66, 0.56, 0.78, WHITE)
    elif mark == "x":
        cv.line(0.3, 0.3, 0.7, 0.7, 0.12, WHITE)
        cv.line(0.7, 0.3, 0.3, 0.7, 0.12, WHITE)
    elif mark == "?":
        cv.ring(0.5, 0.4, 0.15, 0.1, WHITE)
        cv.rect(0.3, 0.4, 0.5, 0.52, c)
        cv.rect(0.45, 0.5, 0.56, 0.62, WHITE)
        cv.rect(0.45, 0.68, 0.56, 0.78, WHITE)


def icon16(cv, i):
    if i == 0:    # on
        disc(cv, GREEN)
    elif i == 1:  # off
        disc(cv, RED)
    elif i == 2:  # warning state
        disc(cv, YELLOW)
    elif i == 3:  # interface
        router(cv, CASE, CASE_DARK, GREEN)
    elif i == 4:  # line
        cv.line(0.1, 0.7, 0.9, 0.3, 0.12, BLUE)
        cv.circle(0.15, 0.68, 0.12, DARK)
        cv.circle(0.85, 0.32, 0.12, DARK)
    elif i == 5:  # port
        cv.frame(0.15, 0.25, 0.85, 0.8, 0.08, LIGHT, DARK)
        cv.rect(0.3, 0.45, 0.7, 0.65, BLACK)
    elif i == 6:  # user
        cv.circle(0.5, 0.32, 0.18, ORANGE)
        cv.poly([(0.18, 0.9), (0.82, 0.9), (0.7, 0.55), (0.3, 0.55)], ORANGE)
    elif i == 7:
        sign(cv, BLUE, "i")
    elif i == 8:
        cv.poly([(0.5, 0.08), (0.95, 0.9), (0.05, 0.9)], DARK)
        cv.poly([(0.5, 0.2), (0.85, 0.84), (0.15, 0.84)], YELLOW)
        cv.rect(0.45, 0.38, 0.55, 0.66, BLACK)
        cv.rect(0.45, 0.71, 0.55, 0.8, BLACK)
    elif i == 9:
        sign(cv, RED, "x")
    elif i == 10:
        sign(cv, BLUE, "?")
    elif i == 11:  # note
        cv.frame(0.2, 0.1, 0.8, 0.9, 0.06, WHITE, DARK)
        for y in (0.3, 0.45, 0.6, 0.75):
            cv.rect(0.3, y, 0.7, y + 0.05, GREY)
    elif i == 12:  # lock
        cv.ring(0.5, 0.38, 0.2, 0.08, DARK)
        cv.frame(0.22, 0.45, 0.78, 0.9, 0.06, YELLOW, DARK)
    elif i == 13:  # clock
        cv.circle(0.5, 0.5, 0.44, DARK)
        cv.circle(0.5, 0.5, 0.36, WHITE)
        cv.line(0.5, 0.5, 0.5, 0.22, 0.08, BLACK)
        cv.line(0.5, 0.5, 0.72, 0.5, 0.08, BLACK)
    elif i == 14:  # network
        for x in (0.2, 0.8):
            cv.frame(x - 0.16, 0.6, x + 0.16, 0.88, 0.05, LIGHT, DARK)
        cv.frame(0.34, 0.1, 0.66, 0.38, 0.05, LIGHT, DARK)
        cv.line(0.5, 0.38, 0.5, 0.5, 0.06, DARK)
        cv.line(0.2, 0.5, 0.8, 0.5, 0.06, DARK)
        cv.line(0.2, 0.5, 0.2, 0.6, 0.06, DARK)
        cv.line(0.8, 0.5, 0.8, 0.6, 0.06, DARK)
    else:  # telephone
        cv.poly([(0.1, 0.45), (0.9, 0.45), (0.8, 0.9), (0.2, 0.9)], DARK)
        cv.rect(0.15, 0.2, 0.85, 0.36, DARK)
        cv.rect(0.38, 0.55, 0.62, 0.75, LIGHT)


def arrow(cv, up):
    pts = [(0.5, 0.12), (0.9, 0.55), (0.65, 0.55), (0.65, 0.88), (0.35, 0.88), (0.35, 0.55),
           (0.1, 0.55)]
    if not up:
        pts = [(x, 1.0 - y) for x, y in pts]
    cv.poly(pts, BLUE)


def notice(cv):
    sign(cv, BLUE, "i")


def picture(width, height, draw_row):
    rows = []
    for y in range(height):
        rows.append([draw_row(x, y) for x in range(width)])
    return rows


def main():
    os.makedirs(OUT, exist_ok=True)
    mask = (0, 128, 128)
    write_bmp(os.path.join(OUT, "icons16.bmp"), strip(icon16, 16, 16), mask)

    # Sheet mark: a small router on the face grey, 32 x 20 pixels.
    cv = Canvas(20)
    router(cv, CASE, CASE_DARK, GREEN)
    small = cv.pixels(False)
    face = (192, 192, 192)
    rows = [[(face[0], face[1], face[2], 255)] * 32 for _ in range(20)]
    for y in range(20):
        for x in range(20):
            if small[y][x][3] >= 128:
                rows[y][x + 6] = small[y][x]
    write_bmp(os.path.join(OUT, "sheet.bmp"), rows, face)

    # Group logo: a larger router, 72 x 72 pixels on white.
    cv = Canvas(72)
    router(cv, CASE, CASE_DARK, GREEN)
    write_bmp(os.path.join(OUT, "grouplogo.bmp"), cv.pixels(False), WHITE)

    write_ico(os.path.join(OUT, "moveup.ico"), lambda cv: arrow(cv, True), (16,))
    write_ico(os.path.join(OUT, "movedown.ico"), lambda cv: arrow(cv, False), (16,))
    write_ico(os.path.join(OUT, "notice.ico"), notice, (16, 32))
    return 0


if __name__ == "__main__":
    sys.exit(main())
