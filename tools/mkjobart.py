#!/usr/bin/env python3
"""Draws the images of brontav.exe's device jobs and printout into brontav/shell/res/jobs/:
the progress dialog's animations (AVI 1100-1104), the check images of the option lists (1029)
and the printout logos (1030, 1031).

Uses the shapes of tools/mkshellart.py. The animations are uncompressed 24-bit AVI files
(the animation control plays them without a codec). Standard library only.

    python3 tools/mkjobart.py            # writes the files
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import mkshellart as art  # noqa: E402
from mkshellart import Canvas, BLACK, WHITE, DARK, GREY, LIGHT, GREEN, RED, BLUE, YELLOW  # noqa

FACE = (192, 192, 192)  # the dialog's face colour, the animations' background
FRAMES = 8
AVI_SIZE = 40


# ---------------------------------------------------------------------------------------------
# Animation frames: each draws frame i of FRAMES into a canvas.

def pc(cv, x):
    cv.frame(x, 0.30, x + 0.30, 0.58, 0.03, (40, 90, 170), DARK)
    cv.rect(x + 0.11, 0.58, x + 0.19, 0.66, DARK)
    cv.rect(x + 0.04, 0.66, x + 0.26, 0.70, DARK)


def small_router(cv, x):
    cv.frame(x, 0.48, x + 0.30, 0.66, 0.03, art.CASE, art.CASE_DARK)
    cv.line(x + 0.07, 0.48, x + 0.04, 0.30, 0.04, art.CASE_DARK)
    cv.circle(x + 0.10, 0.58, 0.025, GREEN)
    cv.circle(x + 0.18, 0.58, 0.025, GREEN)


def anim_sysinfo(cv, i):
    # A magnifying glass circling over a router.
    small_router(cv, 0.35)
    a = 2 * math.pi * i / FRAMES
    cx, cy = 0.50 + 0.16 * math.cos(a), 0.45 + 0.12 * math.sin(a)
    cv.ring(cx, cy, 0.15, 0.05, DARK)
    cv.line(cx + 0.10, cy + 0.10, cx + 0.22, cy + 0.22, 0.07, DARK)


def anim_config(cv, i):
    # A page travelling between the computer and the router.
    pc(cv, 0.03)
    small_router(cv, 0.67)
    x = 0.30 + 0.34 * i / (FRAMES - 1)
    cv.frame(x, 0.18, x + 0.14, 0.36, 0.02, WHITE, DARK)
    for k in range(3):
        cv.rect(x + 0.03, 0.23 + 0.04 * k, x + 0.11, 0.245 + 0.04 * k, GREY)


def anim_firmware(cv, i):
    # A chip whose bar fills up.
    cv.frame(0.25, 0.20, 0.75, 0.62, 0.04, (40, 40, 40), BLACK)
    for k in range(5):
        cv.rect(0.30 + 0.09 * k, 0.12, 0.34 + 0.09 * k, 0.20, GREY)
        cv.rect(0.30 + 0.09 * k, 0.62, 0.34 + 0.09 * k, 0.70, GREY)
    cv.frame(0.15, 0.78, 0.85, 0.90, 0.02, WHITE, DARK)
    cv.rect(0.17, 0.80, 0.17 + 0.66 * (i + 1) / FRAMES, 0.88, BLUE)


def anim_dial(cv, i):
    # A telephone with waves going out.
    cv.poly([(0.10, 0.60), (0.20, 0.45), (0.50, 0.45), (0.60, 0.60), (0.60, 0.75),
             (0.10, 0.75)], DARK)
    cv.rect(0.08, 0.38, 0.62, 0.46, BLACK)
    for k in range(3):
        if k <= i % 4 - 1:
            cv.ring(0.62, 0.40, 0.12 + 0.09 * k, 0.035, BLUE)


def anim_clock(cv, i):
    cv.circle(0.5, 0.5, 0.40, DARK)
    cv.circle(0.5, 0.5, 0.35, WHITE)
    a = 2 * math.pi * i / FRAMES - math.pi / 2
    cv.line(0.5, 0.5, 0.5 + 0.28 * math.cos(a), 0.5 + 0.28 * math.sin(a), 0.05, BLACK)
    cv.line(0.5, 0.5, 0.5, 0.30, 0.07, BLACK)
    cv.circle(0.5, 0.5, 0.04, RED)


def write_avi(path, draw):
    w = h = AVI_SIZE
    frames = []
    for i in range(FRAMES):
        cv = Canvas(w)
        draw(cv, i)
        frames.append(art.dib_bits(cv.pixels(True), FACE))
    size = len(frames[0])

    def chunk(fourcc, data):
        pad = b"\0" if len(data) % 2 else b""
        return fourcc + struct.pack("<I", len(data)) + data + pad

    def lst(kind, data):
        return chunk(b"LIST", kind + data)

    usec = 125000  # eight frames a second
    avih = struct.pack("<IIIIIIIIII4I", usec, size * 8, 0, 0x10, FRAMES, 0, 1, size, w, h,
                       0, 0, 0, 0)
    strh = struct.pack("<4s4sIHHIIIIIIIIhhhh", b"vids", b"DIB ", 0, 0, 0, 0, 1, 8, 0, FRAMES,
                       size, 0xFFFFFFFF, 0, 0, 0, w, h)
    strf = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, size, 0, 0, 0, 0)
    hdrl = lst(b"hdrl", chunk(b"avih", avih) + lst(b"strl", chunk(b"strh", strh) +
                                                    chunk(b"strf", strf)))
    movi_data = b"".join(chunk(b"00db", f) for f in frames)
    movi = lst(b"movi", movi_data)
    idx = bytearray()
    offset = 4
    for f in frames:
        idx += struct.pack("<4sIII", b"00db", 0x10, offset, len(f))
        offset += 8 + len(f) + (len(f) % 2)
    body = b"AVI " + hdrl + movi + chunk(b"idx1", bytes(idx))
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", len(body)) + body)


# ---------------------------------------------------------------------------------------------
# Bitmaps

def check_image(cv, index):
    # 0 ticked, 1 unticked, 2 ticked and disabled.
    cv.frame(0.0, 0.0, 1.0, 1.0, 0.1, LIGHT if index == 2 else WHITE, DARK)
    if index != 1:
        c = GREY if index == 2 else BLACK
        cv.line(0.22, 0.52, 0.42, 0.74, 0.14, c)
        cv.line(0.42, 0.74, 0.80, 0.26, 0.14, c)


def logo(cv):
    cv.rect(0.0, 0.0, 1.0, 1.0, WHITE)
    art.router(cv, art.CASE, art.CASE_DARK, GREEN)


def main():
    out = os.path.join(art.OUT, "jobs")
    os.makedirs(out, exist_ok=True)
    for number, draw in ((1100, anim_sysinfo), (1101, anim_config), (1102, anim_firmware),
                         (1103, anim_dial), (1104, anim_clock)):
        write_avi(os.path.join(out, "job%d.avi" % number), draw)
    art.write_bmp(os.path.join(out, "checks.bmp"), art.strip(check_image, 3, 11), WHITE)
    for size, name in ((96, "printlogo.bmp"), (32, "footlogo.bmp")):
        cv = Canvas(size)
        logo(cv)
        art.write_bmp(os.path.join(out, name), cv.pixels(True), WHITE)
    return 0


if __name__ == "__main__":
    sys.exit(main())
