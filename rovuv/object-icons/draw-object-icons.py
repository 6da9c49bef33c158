#!/usr/bin/python3
"""Draws the small icons that Rovuv shows beside objects in lists and in the
object tree, one per kind of object, as 16x16 PNG files named obj_<kind>.png.

Each icon is a few simple shapes drawn four times larger than its final
size and scaled down, which smooths the edges. Run it from anywhere; it
writes the PNG files next to itself (they are kept in the tree, so building
Corvex does not need this script or its library):

    rovuv/object-icons/draw-object-icons.py

Needs Pillow (Debian: python3-pil).
"""

import math
import os

from PIL import Image, ImageDraw

SIZE = 16          # final size in pixels
SCALE = 4          # drawing is done at SIZE * SCALE
S = SIZE * SCALE

# the palette of the toolbar icons
INK = (55, 65, 81)
PAPER = (255, 255, 255)
GREEN = (34, 150, 84)
BLUE = (37, 99, 200)
LIGHTBLUE = (191, 219, 254)
VIOLET = (124, 58, 237)
LIGHTVIOLET = (221, 214, 254)
RED = (214, 59, 59)
AMBER = (217, 142, 20)
YELLOW = (253, 224, 71)
TEAL = (13, 148, 136)
LIGHTTEAL = (204, 251, 241)
GREY = (107, 114, 128)
LIGHTGREY = (229, 231, 235)


def p(x, y):
    """A point given in final-size units (0..16)."""
    return (x * SCALE, y * SCALE)


def pts(*coords):
    return [p(coords[i], coords[i + 1]) for i in range(0, len(coords), 2)]


def w(units):
    return max(1, int(round(units * SCALE)))


def box(d, x0, y0, x1, y1, fill, outline=INK, width=1.0, radius=1.2):
    d.rounded_rectangle([p(x0, y0), p(x1, y1)], radius=w(radius), fill=fill, outline=outline, width=w(width))


def icon_simplemodule(d):
    # a solid block
    box(d, 2, 3, 14, 13, BLUE)
    d.line(pts(4.5, 6, 11.5, 6), fill=PAPER, width=w(1))


def icon_compoundmodule(d):
    # a block holding two smaller ones
    box(d, 1, 2, 15, 14, LIGHTBLUE, width=1.0)
    box(d, 3, 5, 7.5, 11.5, BLUE, width=0.8, radius=0.8)
    box(d, 8.5, 5, 13, 11.5, BLUE, width=0.8, radius=0.8)


def icon_message(d):
    # an envelope
    d.rectangle([p(1.5, 4), p(14.5, 12.5)], fill=YELLOW, outline=INK, width=w(1))
    d.line(pts(1.5, 4, 8, 9, 14.5, 4), fill=INK, width=w(1))


def icon_fes(d):
    # envelopes waiting in a row, with a clock
    for k, x in enumerate((1, 4)):
        d.rectangle([p(x, 3 + k), p(x + 8, 8.5 + k)], fill=YELLOW, outline=INK, width=w(0.8))
        d.line(pts(x, 3 + k, x + 4, 6 + k, x + 8, 3 + k), fill=INK, width=w(0.8))
    d.ellipse([p(8, 8), p(15, 15)], fill=PAPER, outline=INK, width=w(1))
    d.line(pts(11.5, 11.5, 11.5, 9.5), fill=INK, width=w(0.9))
    d.line(pts(11.5, 11.5, 13.2, 11.5), fill=INK, width=w(0.9))


def icon_queue(d):
    # items lined up behind a gate
    for x in (2, 5.5, 9):
        d.rectangle([p(x, 5), p(x + 2.6, 11)], fill=TEAL, outline=INK, width=w(0.7))
    d.line(pts(13.5, 3, 13.5, 13), fill=INK, width=w(1.2))


def icon_array(d):
    # square brackets with cells
    d.line(pts(4, 2.5, 2, 2.5, 2, 13.5, 4, 13.5), fill=INK, width=w(1.2))
    d.line(pts(12, 2.5, 14, 2.5, 14, 13.5, 12, 13.5), fill=INK, width=w(1.2))
    for y in (4.5, 7.5, 10.5):
        d.rectangle([p(4.5, y), p(11.5, y + 1.8)], fill=GREY)


def icon_list(d):
    # a sheet with lines: the objects a module or the program holds
    box(d, 2.5, 1.5, 13.5, 14.5, PAPER, width=1.0, radius=0.8)
    for y in (4.5, 7.5, 10.5):
        d.ellipse([p(4.2, y - 0.8), p(5.8, y + 0.8)], fill=GREY)
        d.line(pts(7, y, 11.8, y), fill=GREY, width=w(1))


def icon_parameter(d):
    # two sliders on their tracks
    for y, x in ((5, 10), (11, 5)):
        d.line(pts(1.5, y, 14.5, y), fill=GREY, width=w(1.2))
        d.ellipse([p(x - 2.4, y - 2.4), p(x + 2.4, y + 2.4)], fill=AMBER, outline=INK, width=w(0.9))


def icon_gate(d):
    # an arrow into a port of a block
    box(d, 8, 2, 15, 14, LIGHTBLUE, width=1.0)
    d.rectangle([p(6.5, 6), p(9.5, 10)], fill=PAPER, outline=INK, width=w(0.9))
    d.line(pts(1, 8, 6, 8), fill=INK, width=w(1.2))
    d.polygon(pts(6.8, 8, 4, 5.8, 4, 10.2), fill=INK)


def icon_channel(d):
    # a link between two points, with a delay mark
    d.line(pts(3, 12, 13, 4), fill=INK, width=w(1.3))
    for cx, cy in ((3, 12), (13, 4)):
        d.ellipse([p(cx - 2, cy - 2), p(cx + 2, cy + 2)], fill=GREEN, outline=INK, width=w(0.7))
    d.ellipse([p(6.5, 5.5), p(9.5, 8.5)], fill=PAPER, outline=INK, width=w(0.7))


def icon_statistic(d):
    # a sigma
    d.line(pts(12, 3, 4, 3, 9, 8, 4, 13, 12, 13), fill=VIOLET, width=w(1.8), joint="curve")


def icon_histogram(d):
    # bars
    d.line(pts(1.5, 14, 14.5, 14), fill=INK, width=w(1))
    for x, h in ((2.5, 4), (5.5, 8), (8.5, 11), (11.5, 6)):
        d.rectangle([p(x, 14 - h), p(x + 2.4, 14)], fill=VIOLET, outline=INK, width=w(0.6))


def icon_outvector(d):
    # a line chart
    d.line(pts(2, 2, 2, 14, 14.5, 14), fill=INK, width=w(1))
    d.line(pts(3, 11, 6, 7, 9, 9.5, 14, 3.5), fill=RED, width=w(1.4), joint="curve")


def icon_watch(d):
    # an eye
    d.chord([p(1, 3), p(15, 17)], 200, 340, fill=PAPER, outline=INK, width=w(1))
    d.chord([p(1, -1), p(15, 13)], 20, 160, fill=PAPER, outline=INK, width=w(1))
    d.ellipse([p(5.5, 4.5), p(10.5, 9.5)], fill=TEAL)
    d.ellipse([p(7.2, 6.2), p(8.8, 7.8)], fill=INK)


def icon_simulation(d):
    # a globe: the whole simulation
    d.ellipse([p(1.5, 1.5), p(14.5, 14.5)], fill=LIGHTTEAL, outline=INK, width=w(1))
    d.ellipse([p(5, 1.5), p(11, 14.5)], outline=TEAL, width=w(0.8))
    d.line(pts(1.5, 8, 14.5, 8), fill=TEAL, width=w(0.8))
    d.line(pts(8, 1.5, 8, 14.5), fill=TEAL, width=w(0.8))


def icon_type(d):
    # a puzzle piece: a registered type
    d.rectangle([p(2, 5), p(12, 14)], fill=LIGHTVIOLET, outline=INK, width=w(1))
    d.ellipse([p(5, 1.5), p(9, 5.5)], fill=LIGHTVIOLET, outline=INK, width=w(1))
    d.rectangle([p(5.6, 4.4), p(8.4, 6)], fill=LIGHTVIOLET)
    d.ellipse([p(11, 7.5), p(15, 11.5)], fill=LIGHTVIOLET, outline=INK, width=w(1))
    d.rectangle([p(10.8, 8.1), p(12, 10.9)], fill=LIGHTVIOLET)


def icon_function(d):
    # f(x)
    d.arc([p(5.5, 1.5), p(11.5, 7.5)], 180, 300, fill=INK, width=w(1.4))
    d.line(pts(5.5, 4.5, 5.5, 13, 4, 14.5), fill=INK, width=w(1.4), joint="curve")
    d.line(pts(3, 7, 8.5, 7), fill=INK, width=w(1.2))
    d.arc([p(8.5, 6.5), p(16, 14.5)], 110, 250, fill=BLUE, width=w(1))
    d.line(pts(10.5, 8.5, 13.5, 12.5), fill=BLUE, width=w(1.1))
    d.line(pts(13.5, 8.5, 10.5, 12.5), fill=BLUE, width=w(1.1))


def icon_object(d):
    # a plain cube: any other object
    d.polygon(pts(8, 1.5, 14, 4.5, 8, 7.5, 2, 4.5), fill=LIGHTGREY, outline=INK, width=w(0.9))
    d.polygon(pts(2, 4.5, 8, 7.5, 8, 14.5, 2, 11.5), fill=(209, 213, 219), outline=INK, width=w(0.9))
    d.polygon(pts(14, 4.5, 8, 7.5, 8, 14.5, 14, 11.5), fill=(156, 163, 175), outline=INK, width=w(0.9))


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, fn in sorted(globals().items()):
        if not name.startswith("icon_"):
            continue
        img = Image.new("RGBA", (S, S), (0, 0, 0, 0))
        fn(ImageDraw.Draw(img))
        img = img.resize((SIZE, SIZE), Image.LANCZOS)
        img.save(os.path.join(here, "obj_" + name[len("icon_"):] + ".png"), optimize=True)


if __name__ == "__main__":
    main()
