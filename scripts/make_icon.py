#!/usr/bin/env python3
"""Draws the program icon (a box with a zip stripe) and writes it as a Windows icon file.

Usage: make_icon.py OUTPUT.ico

Uncompressed 32-bit images at 16, 32, 48 and 64 pixels, alpha in the colour data and an empty
AND mask, which every icon reader takes.
"""
import struct
import sys

SIZES = [16, 32, 48, 64]


def pixel(x, y, n):
    """RGBA of pixel (x, y), y from the top, in an n x n icon."""
    u = (x + 0.5) / n
    v = (y + 0.5) / n
    margin = 0.08
    if not (margin <= u <= 1 - margin and margin + 0.06 <= v <= 1 - margin):
        return (0, 0, 0, 0)
    edge = min(u - margin, 1 - margin - u, v - margin - 0.06, 1 - margin - v)
    if edge < 0.05:
        return (40, 60, 110, 255)  # dark blue frame
    # Lid band at the top.
    if v < 0.32:
        return (70, 120, 200, 255)
    # The zip stripe down the middle, alternating teeth.
    if abs(u - 0.5) < 0.08:
        tooth = int(v * n / max(1, n // 16)) % 2
        return (230, 230, 230, 255) if tooth else (150, 150, 150, 255)
    # Body with a soft vertical shade.
    shade = int(40 * v)
    return (240 - shade, 190 - shade, 60, 255)


def image(n):
    header = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    rows = []
    for y in range(n - 1, -1, -1):  # bottom-up
        row = bytearray()
        for x in range(n):
            r, g, b, a = pixel(x, y, n)
            row += bytes((b, g, r, a))
        rows.append(bytes(row))
    mask_row = ((n + 31) // 32) * 4
    return header + b"".join(rows) + bytes(mask_row * n)


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    images = [image(n) for n in SIZES]
    offset = 6 + 16 * len(SIZES)
    out = struct.pack("<HHH", 0, 1, len(SIZES))
    for n, data in zip(SIZES, images):
        out += struct.pack("<BBBBHHII", n % 256, n % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    out += b"".join(images)
    with open(sys.argv[1], "wb") as f:
        f.write(out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
