#!/usr/bin/env python3
"""Draws the line display's glyph bitmap of kestro.exe (kestro/app/res/lcd.bmp, bitmap 1514).

1536 x 32 pixels, monochrome: 128 cells of 12 x 16 in two rows, character code c in cell
c mod 128 of row c / 128 (codes 128-255 in the Windows-1252 set). A clear pixel is ink, a set
pixel background. Code 0x7F, the display's blank, is a dotted cell. The glyphs are drawn with
ImageMagick from DejaVu Sans Mono.

    python3 tools/mkkestroglyphs.py
"""
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "kestro", "app", "res", "lcd.bmp")
CW, CH = 12, 16


def main():
    draws = []
    for code in range(256):
        x, y = (code % 128) * CW, (code // 128) * CH
        if code == 0x7F:
            for py in range(2, CH - 2, 2):
                for px in range(1, CW - 1, 2):
                    draws.append("point %d,%d" % (x + px, y + py))
            continue
        if code < 32 or 0x80 <= code < 0xA0:
            continue
        ch = bytes([code]).decode("cp1252", errors="replace")
        if ch == "\ufffd" or ch.isspace():
            continue
        text = ch.replace("\\", "\\\\").replace("'", "\\'")
        draws.append("text %d,%d '%s'" % (x + 1, y + 12, text))
    script = "fill black font DejaVu-Sans-Mono font-size 13 " + " ".join(draws)
    subprocess.run(["convert", "-size", "%dx%d" % (128 * CW, 2 * CH), "xc:white",
                    "-draw", script, "-threshold", "60%", "-monochrome",
                    "-type", "bilevel", "BMP3:" + OUT], check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
