#!/usr/bin/env python3
"""Draws the main window's tool-bar and panel-button icons and writes them as PNG files.

Usage: make_toolbar_icons.py OUTPUT_FOLDER

Writes Add.png, Extract.png, Folder.png, Copy.png, Move.png, Rename.png and Delete.png at 32 x 32
pixels (the tool bar's icon size) and GoUp.png and GoHome.png at 16 x 16 (the panel buttons' icon
size). Each picture is a list of layers (a shape and a colour) painted over one another; every pixel is
the average of 4 x 4 samples, so edges are smooth. Coordinates run from 0 to 1, y from the top.
"""
import math
import os
import struct
import sys
import zlib

SAMPLES = 4

# Colours (red, green, blue, alpha).
FRAME = (40, 60, 110, 255)
LID = (70, 120, 200, 255)
BODY = (240, 190, 60, 255)
ZIP_LIGHT = (230, 230, 230, 255)
GREEN = (40, 160, 60, 255)
GREEN_DARK = (20, 100, 35, 255)
BLUE = (40, 110, 210, 255)
BLUE_DARK = (25, 65, 140, 255)
PAPER = (250, 250, 250, 255)
PAPER_EDGE = (110, 120, 135, 255)
FOLDER = (245, 200, 80, 255)
FOLDER_EDGE = (170, 120, 30, 255)
RED = (215, 50, 45, 255)
RED_DARK = (140, 25, 20, 255)
GREY = (150, 155, 165, 255)
GREY_DARK = (85, 90, 100, 255)
PENCIL = (250, 170, 40, 255)
TEXT = (60, 60, 70, 255)


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1


def round_rect(x0, y0, x1, y1, r):
    def inside(x, y):
        if not (x0 <= x <= x1 and y0 <= y <= y1):
            return False
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return (x - cx) ** 2 + (y - cy) ** 2 <= r * r

    return inside


def polygon(points):
    def inside(x, y):
        hit = False
        n = len(points)
        for i in range(n):
            (xa, ya), (xb, yb) = points[i], points[(i + 1) % n]
            if (ya > y) != (yb > y) and x < xa + (y - ya) * (xb - xa) / (yb - ya):
                hit = not hit
        return hit

    return inside


def segment(xa, ya, xb, yb, width):
    def inside(x, y):
        dx, dy = xb - xa, yb - ya
        t = max(0.0, min(1.0, ((x - xa) * dx + (y - ya) * dy) / (dx * dx + dy * dy)))
        return math.hypot(x - (xa + t * dx), y - (ya + t * dy)) <= width / 2

    return inside


def grown(x0, y0, x1, y1, d):
    return x0 + d, y0 + d, x1 - d, y1 - d


def box(x0, y0, x1, y1):
    """The program's archive box: frame, lid band and a zip stripe."""
    layers = [(round_rect(x0, y0, x1, y1, 0.05), FRAME)]
    layers.append((round_rect(*grown(x0, y0, x1, y1, 0.05), 0.02), BODY))
    lid = y0 + (y1 - y0) * 0.3
    layers.append((rect(x0 + 0.05, y0 + 0.05, x1 - 0.05, lid), LID))
    mid = (x0 + x1) / 2
    layers.append((rect(mid - 0.05, lid, mid + 0.05, y1 - 0.05), ZIP_LIGHT))
    return layers


def plus(cx, cy, size, thickness, colour, edge):
    h, t = size / 2, thickness / 2
    return [
        (rect(cx - h - 0.03, cy - t - 0.03, cx + h + 0.03, cy + t + 0.03), edge),
        (rect(cx - t - 0.03, cy - h - 0.03, cx + t + 0.03, cy + h + 0.03), edge),
        (rect(cx - h, cy - t, cx + h, cy + t), colour),
        (rect(cx - t, cy - h, cx + t, cy + h), colour),
    ]


def arrow(points, colour, edge):
    """A filled arrow polygon with an edge of its own colour, drawn a little larger behind it."""
    cx = sum(p[0] for p in points) / len(points)
    cy = sum(p[1] for p in points) / len(points)
    big = [(cx + (x - cx) * 1.12, cy + (y - cy) * 1.12) for x, y in points]
    return [(polygon(big), edge), (polygon(points), colour)]


def sheet(x0, y0, x1, y1):
    fold = 0.16
    outer = polygon([(x0, y0), (x1 - fold, y0), (x1, y0 + fold), (x1, y1), (x0, y1)])
    d = 0.035
    inner = polygon([(x0 + d, y0 + d), (x1 - fold - d / 2, y0 + d), (x1 - d, y0 + fold + d / 2),
                     (x1 - d, y1 - d), (x0 + d, y1 - d)])
    layers = [(outer, PAPER_EDGE), (inner, PAPER)]
    for i in range(3):
        y = y0 + 0.3 + i * 0.13
        if y < y1 - 0.08:
            layers.append((rect(x0 + 0.09, y, x1 - 0.09, y + 0.035), GREY))
    return layers


def folder(x0, y0, x1, y1):
    tab = polygon([(x0, y0 + 0.08), (x0 + 0.05, y0), (x0 + 0.33, y0), (x0 + 0.4, y0 + 0.08)])
    return [
        (tab, FOLDER_EDGE),
        (round_rect(x0, y0 + 0.07, x1, y1, 0.04), FOLDER_EDGE),
        (round_rect(x0 + 0.035, y0 + 0.105, x1 - 0.035, y1 - 0.035, 0.03), FOLDER),
    ]


def icon_add():
    return box(0.06, 0.1, 0.72, 0.9) + plus(0.72, 0.7, 0.42, 0.13, GREEN, GREEN_DARK)


def icon_extract():
    out = [(0.62, 0.06), (0.96, 0.42), (0.76, 0.42), (0.76, 0.62), (0.48, 0.62), (0.48, 0.42), (0.28, 0.42)]
    return box(0.04, 0.34, 0.7, 0.96) + arrow(out, BLUE, BLUE_DARK)


def icon_folder():
    return folder(0.05, 0.14, 0.86, 0.86) + plus(0.72, 0.7, 0.4, 0.12, GREEN, GREEN_DARK)


def icon_copy():
    return sheet(0.08, 0.06, 0.62, 0.7) + sheet(0.36, 0.3, 0.9, 0.94)


def icon_move():
    right = [(0.4, 0.56), (0.66, 0.56), (0.66, 0.42), (0.96, 0.7), (0.66, 0.98), (0.66, 0.84), (0.4, 0.84)]
    return sheet(0.06, 0.04, 0.62, 0.76) + arrow(right, GREEN, GREEN_DARK)


def icon_rename():
    layers = [
        (round_rect(0.04, 0.3, 0.96, 0.74, 0.05), PAPER_EDGE),
        (round_rect(0.075, 0.335, 0.925, 0.705, 0.04), PAPER),
    ]
    # Two letters and the text cursor.
    layers += [(segment(0.14, 0.64, 0.22, 0.4, 0.06), TEXT), (segment(0.22, 0.4, 0.3, 0.64, 0.06), TEXT),
               (segment(0.17, 0.55, 0.27, 0.55, 0.05), TEXT)]
    layers += [(segment(0.38, 0.4, 0.38, 0.64, 0.06), TEXT), (segment(0.38, 0.64, 0.48, 0.6, 0.06), TEXT),
               (segment(0.48, 0.6, 0.48, 0.54, 0.06), TEXT), (segment(0.48, 0.54, 0.38, 0.52, 0.06), TEXT)]
    layers.append((rect(0.56, 0.36, 0.59, 0.68), BLUE))
    # A pencil across the corner.
    layers += [(segment(0.62, 0.86, 0.92, 0.12, 0.15), FOLDER_EDGE),
               (segment(0.63, 0.84, 0.91, 0.14, 0.1), PENCIL),
               (polygon([(0.57, 0.98), (0.58, 0.82), (0.68, 0.86)]), TEXT)]
    return layers


def icon_delete():
    return [
        (round_rect(0.24, 0.28, 0.76, 0.96, 0.06), GREY_DARK),
        (round_rect(0.28, 0.32, 0.72, 0.92, 0.04), GREY),
        (rect(0.37, 0.38, 0.42, 0.86), GREY_DARK),
        (rect(0.475, 0.38, 0.525, 0.86), GREY_DARK),
        (rect(0.58, 0.38, 0.63, 0.86), GREY_DARK),
        (round_rect(0.16, 0.16, 0.84, 0.27, 0.03), GREY_DARK),
        (rect(0.4, 0.07, 0.6, 0.17), GREY_DARK),
        (segment(0.5, 0.46, 0.94, 0.9, 0.16), RED_DARK),
        (segment(0.94, 0.46, 0.5, 0.9, 0.16), RED_DARK),
        (segment(0.5, 0.46, 0.94, 0.9, 0.1), RED),
        (segment(0.94, 0.46, 0.5, 0.9, 0.1), RED),
    ]


def icon_go_up():
    up = [(0.5, 0.06), (0.94, 0.52), (0.66, 0.52), (0.66, 0.94), (0.34, 0.94), (0.34, 0.52), (0.06, 0.52)]
    return arrow(up, BLUE, BLUE_DARK)


def icon_go_home():
    return [
        (polygon([(0.5, 0.04), (0.98, 0.5), (0.84, 0.5), (0.84, 0.96), (0.16, 0.96), (0.16, 0.5),
                  (0.02, 0.5)]), RED_DARK),
        (polygon([(0.5, 0.16), (0.84, 0.5), (0.74, 0.5), (0.74, 0.88), (0.26, 0.88), (0.26, 0.5),
                  (0.16, 0.5)]), BODY),
        (rect(0.42, 0.58, 0.58, 0.88), FRAME),
    ]


ICONS = [
    ("Add.png", 32, icon_add),
    ("Extract.png", 32, icon_extract),
    ("Folder.png", 32, icon_folder),
    ("Copy.png", 32, icon_copy),
    ("Move.png", 32, icon_move),
    ("Rename.png", 32, icon_rename),
    ("Delete.png", 32, icon_delete),
    ("GoUp.png", 16, icon_go_up),
    ("GoHome.png", 16, icon_go_home),
]


def over(dst, src):
    """src painted over dst, both premultiplied (r, g, b, a) floats in 0..1."""
    k = 1 - src[3]
    return tuple(s + d * k for s, d in zip(src, dst))


def render(layers, n):
    pixels = bytearray()
    colours = [(tuple(c / 255 * colour[3] / 255 for c in colour[:3]) + (colour[3] / 255,)) for _, colour in layers]
    for py in range(n):
        pixels.append(0)  # PNG filter type "none" for this row
        for px in range(n):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / n
                    y = (py + (sy + 0.5) / SAMPLES) / n
                    value = (0.0, 0.0, 0.0, 0.0)
                    for (shape, _), colour in zip(layers, colours):
                        if shape(x, y):
                            value = over(value, colour)
                    acc = [a + v for a, v in zip(acc, value)]
            acc = [a / (SAMPLES * SAMPLES) for a in acc]
            alpha = acc[3]
            rgb = [min(255, round(c / alpha * 255)) if alpha > 0 else 0 for c in acc[:3]]
            pixels += bytes(rgb + [round(alpha * 255)])
    return bytes(pixels)


def png(n, raw):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", n, n, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    folder_path = sys.argv[1]
    os.makedirs(folder_path, exist_ok=True)
    for name, size, draw in ICONS:
        with open(os.path.join(folder_path, name), "wb") as f:
            f.write(png(size, render(draw(), size)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
