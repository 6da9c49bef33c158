#!/usr/bin/python3
"""Draws the toolbar icons of Rovuv's main window as PNG files.

Each icon is a few simple shapes drawn four times larger than its final
size and scaled down, which smooths the edges. Run it from anywhere; it
writes the PNG files next to itself (they are kept in the tree, so building
Corvex does not need this script or its library):

    rovuv/toolbar-icons/draw-toolbar-icons.py

Needs Pillow (Debian: python3-pil).
"""

import math
import os

from PIL import Image, ImageDraw

SIZE = 22          # final size in pixels
SCALE = 4          # drawing is done at SIZE * SCALE
S = SIZE * SCALE

# a small palette, shared by all icons
INK = (55, 65, 81)          # dark grey outlines
PAPER = (255, 255, 255)
GREEN = (34, 150, 84)
BLUE = (37, 99, 200)
VIOLET = (124, 58, 237)
RED = (214, 59, 59)
AMBER = (217, 142, 20)
TEAL = (13, 148, 136)
GREY = (107, 114, 128)


def p(x, y):
    """A point given in final-size units (0..22)."""
    return (x * SCALE, y * SCALE)


def pts(*coords):
    return [p(coords[i], coords[i + 1]) for i in range(0, len(coords), 2)]


def new():
    img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
    return img, ImageDraw.Draw(img)


def w(units):
    return max(1, int(round(units * SCALE)))


def triangle(d, x, y, h, color):
    """A play triangle with its left edge at x, vertically centred on y."""
    d.polygon(pts(x, y - h / 2, x + h * 0.87, y, x, y + h / 2), fill=color)


def document(d, corner=True):
    d.polygon(pts(4, 2, 13, 2, 17, 6, 17, 20, 4, 20), fill=PAPER, outline=INK, width=w(1.1))
    if corner:
        d.line(pts(13, 2, 13, 6, 17, 6), fill=INK, width=w(1.1))


def plus(d, cx, cy, r, color):
    d.ellipse([p(cx - r, cy - r), p(cx + r, cy + r)], fill=color)
    d.line(pts(cx - r * 0.55, cy, cx + r * 0.55, cy), fill=PAPER, width=w(1.4))
    d.line(pts(cx, cy - r * 0.55, cx, cy + r * 0.55), fill=PAPER, width=w(1.4))


def icon_newnet(d):
    # three connected nodes with a plus sign
    d.line(pts(5, 6, 12, 4), fill=INK, width=w(1.2))
    d.line(pts(5, 6, 7, 15), fill=INK, width=w(1.2))
    d.line(pts(12, 4, 7, 15), fill=INK, width=w(1.2))
    for cx, cy in ((5, 6), (12, 4), (7, 15)):
        d.ellipse([p(cx - 2.3, cy - 2.3), p(cx + 2.3, cy + 2.3)], fill=BLUE, outline=INK, width=w(0.8))
    plus(d, 16, 16, 4.6, GREEN)


def icon_newrun(d):
    document(d)
    d.line(pts(6.5, 9, 14.5, 9), fill=GREY, width=w(1))
    d.line(pts(6.5, 12, 12, 12), fill=GREY, width=w(1))
    d.ellipse([p(10, 11), p(21, 22)], fill=GREEN)
    triangle(d, 14, 16.5, 5.5, PAPER)


def icon_loadned(d):
    # an open folder
    d.polygon(pts(2, 5, 8, 5, 10, 7, 18, 7, 18, 18, 2, 18), fill=(250, 204, 21), outline=INK, width=w(1.1))
    d.polygon(pts(2, 18, 5, 10, 21, 10, 18, 18), fill=(253, 224, 71), outline=INK, width=w(1.1))


def icon_step(d):
    triangle(d, 4, 11, 12, BLUE)
    d.rectangle([p(15, 5), p(18, 17)], fill=BLUE)


def icon_slow(d):
    triangle(d, 6, 11, 12, TEAL)
    # a small clock hand below: slow
    d.arc([p(13, 12), p(21, 20)], 0, 360, fill=INK, width=w(1))
    d.line(pts(17, 16, 17, 13.5), fill=INK, width=w(1))
    d.line(pts(17, 16, 19, 16), fill=INK, width=w(1))


def icon_run(d):
    triangle(d, 5, 11, 15, GREEN)


def icon_fast(d):
    triangle(d, 2, 11, 13, BLUE)
    triangle(d, 10, 11, 13, BLUE)


def icon_express(d):
    # a lightning bolt
    d.polygon(pts(12.5, 1.5, 4, 12.5, 10, 12.5, 8.5, 20.5, 18, 8.5, 12, 8.5, 14.5, 1.5), fill=VIOLET, outline=(76, 29, 149),
              width=w(0.6))


def icon_until(d):
    triangle(d, 2, 12, 12, GREEN)
    # a flag on a pole
    d.line(pts(14, 3, 14, 20), fill=INK, width=w(1.3))
    d.polygon(pts(14, 3, 21, 5.5, 14, 8.5), fill=RED)


def icon_stop(d):
    d.rounded_rectangle([p(4, 4), p(18, 18)], radius=w(2.2), fill=RED)


def icon_finish(d):
    # a chequered flag
    d.line(pts(4, 2, 4, 21), fill=INK, width=w(1.4))
    x0, y0, cw, ch = 4.7, 2.5, 3.2, 3.0
    for row in range(3):
        for col in range(4):
            color = INK if (row + col) % 2 == 0 else PAPER
            x, y = x0 + col * cw, y0 + row * ch
            d.rectangle([p(x, y), p(x + cw, y + ch)], fill=color)
    d.rectangle([p(x0, y0), p(x0 + 4 * cw, y0 + 3 * ch)], outline=INK, width=w(0.7))


def icon_rebuild(d):
    # a circular arrow
    d.arc([p(3.5, 3.5), p(18.5, 18.5)], 40, 330, fill=AMBER, width=w(2.6))
    a = math.radians(40)
    cx, cy, r = 11, 11, 7.5
    tip = (cx + r * math.cos(a), cy + r * math.sin(a))
    d.polygon(pts(tip[0] + 3.5, tip[1] - 1.0, tip[0] - 2.6, tip[1] - 2.0, tip[0] + 1.0, tip[1] + 4.0), fill=AMBER)


def icon_find(d):
    d.ellipse([p(3, 3), p(14, 14)], outline=INK, width=w(1.8), fill=(219, 234, 254))
    d.line(pts(12.5, 12.5, 19.5, 19.5), fill=INK, width=w(3))


def icon_options(d):
    # a gear
    cx, cy = 11, 11
    teeth = []
    for k in range(16):
        a = math.pi * 2 * k / 16
        r = 9.2 if k % 2 == 0 else 6.8
        teeth.append(cx + r * math.cos(a))
        teeth.append(cy + r * math.sin(a))
    d.polygon(pts(*teeth), fill=GREY, outline=INK, width=w(0.6))
    d.ellipse([p(cx - 3, cy - 3), p(cx + 3, cy + 3)], fill=PAPER, outline=INK, width=w(0.6))


def icon_msglog(d):
    # an envelope
    d.rectangle([p(2, 5), p(20, 17)], fill=PAPER, outline=INK, width=w(1.1))
    d.line(pts(2, 5, 11, 12, 20, 5), fill=INK, width=w(1.1))


def icon_tree(d):
    # an object tree
    d.line(pts(5, 5, 5, 17), fill=INK, width=w(1.1))
    d.line(pts(5, 11, 11, 11), fill=INK, width=w(1.1))
    d.line(pts(5, 17, 11, 17), fill=INK, width=w(1.1))
    d.rectangle([p(2, 2), p(8, 7)], fill=BLUE)
    d.rectangle([p(11, 8.5), p(19, 13.5)], fill=TEAL)
    d.rectangle([p(11, 14.5), p(19, 19.5)], fill=TEAL)


ICONS = {
    "newnet": icon_newnet,
    "newrun": icon_newrun,
    "loadned": icon_loadned,
    "step": icon_step,
    "slow": icon_slow,
    "run": icon_run,
    "fast": icon_fast,
    "express": icon_express,
    "until": icon_until,
    "stop": icon_stop,
    "finish": icon_finish,
    "rebuild": icon_rebuild,
    "find": icon_find,
    "options": icon_options,
    "msglog": icon_msglog,
    "tree": icon_tree,
}


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, draw in ICONS.items():
        img, d = new()
        draw(d)
        small = img.resize((SIZE, SIZE), Image.LANCZOS)
        small.save(os.path.join(here, name + ".png"), optimize=True)
        # a dimmed copy for disabled buttons
        faded = small.copy()
        px = faded.load()
        for y in range(SIZE):
            for x in range(SIZE):
                r, g, b, a = px[x, y]
                grey = (r * 30 + g * 59 + b * 11) // 100
                grey = 150 + grey * 90 // 255
                px[x, y] = (grey, grey, grey, a * 3 // 5)
        faded.save(os.path.join(here, name + "_off.png"), optimize=True)


if __name__ == "__main__":
    main()
