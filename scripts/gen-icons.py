#!/usr/bin/python3
"""Draws Corvex's icon set: the images that display strings name with the "i"
tag ("i=device/server", "i=block/queue_s").

Every icon is drawn once on a 100 x 100 grid and rendered at each size,
eight times larger than needed and then reduced, so edges are smooth. Lines
keep at least one pixel at the small sizes, and the smallest size leaves out
fine details. Output: <out>/<category>/<name><suffix>.png, square, with a
transparent background, plus <out>/placeholder.png, drawn for an image that
cannot be found.

    scripts/gen-icons.py                  # writes rovuv/icons/
    scripts/gen-icons.py --sheet FILE     # also a contact sheet of the set
    scripts/gen-icons.py --out DIR        # somewhere else

Sizes and colours are the tables below; change them and run the script
again (needs python3-pil).
"""

import argparse
import math
import os
import sys

from PIL import Image, ImageDraw

# Size suffix of the image name -> edge length in pixels. "" is the default size.
SIZES = {"_vs": 16, "_s": 24, "": 40, "_l": 60, "_vl": 100}
PLACEHOLDER_SIZE = 32
OVERSAMPLE = 8

# One palette for the whole set.
INK = (38, 50, 64)          # outlines
BODY = (224, 230, 238)      # casings
BODY_DARK = (180, 192, 206)
SCREEN = (36, 66, 104)
SCREEN_HI = (96, 156, 224)
BLUE = (46, 116, 204)
TEAL = (28, 150, 150)
GREEN = (56, 180, 96)
ORANGE = (238, 146, 36)
RED = (208, 72, 56)
BRICK = (196, 92, 64)
MORTAR = (246, 226, 210)
PURPLE = (126, 88, 186)
WHITE = (255, 255, 255)
CLOUD = (216, 232, 250)
GREY = (150, 158, 168)


class Pen:
    """Draws on the 100 x 100 grid of one icon at one size."""

    def __init__(self, size):
        self.size = size
        self.px = size * OVERSAMPLE
        self.k = self.px / 100.0
        self.img = Image.new("RGBA", (self.px, self.px), (0, 0, 0, 0))
        self.d = ImageDraw.Draw(self.img)
        # Outline width in output pixels: one at small sizes, growing slowly.
        self.line_px = max(1.0, size / 40.0 * 1.4)
        self.detail = size >= 24

    def u(self, v):
        return v * self.k

    def pts(self, points):
        return [(self.u(x), self.u(y)) for x, y in points]

    def w(self, grid_width=None):
        """A line width in oversampled pixels: the outline width, or a width on the grid."""
        if grid_width is None:
            return max(1, round(self.line_px * OVERSAMPLE))
        return max(round(self.line_px * OVERSAMPLE), round(self.u(grid_width)))

    def rect(self, x1, y1, x2, y2, fill, r=0, outline=INK, width=None):
        box = [self.u(x1), self.u(y1), self.u(x2), self.u(y2)]
        ow = self.w(width) if outline is not None else 0
        if r > 0:
            self.d.rounded_rectangle(box, radius=self.u(r), fill=fill, outline=outline, width=ow)
        else:
            self.d.rectangle(box, fill=fill, outline=outline, width=ow)

    def ellipse(self, x1, y1, x2, y2, fill, outline=INK, width=None):
        ow = self.w(width) if outline is not None else 0
        self.d.ellipse([self.u(x1), self.u(y1), self.u(x2), self.u(y2)], fill=fill, outline=outline, width=ow)

    def circle(self, cx, cy, r, fill, outline=INK, width=None):
        self.ellipse(cx - r, cy - r, cx + r, cy + r, fill, outline, width)

    def poly(self, points, fill, outline=INK, width=None):
        p = self.pts(points)
        self.d.polygon(p, fill=fill)
        if outline is not None:
            self.d.line(p + [p[0]], fill=outline, width=self.w(width), joint="curve")

    def line(self, points, color=INK, width=None):
        self.d.line(self.pts(points), fill=color, width=self.w(width), joint="curve")

    def arc(self, cx, cy, r, start, end, color=INK, width=None):
        box = [self.u(cx - r), self.u(cy - r), self.u(cx + r), self.u(cy + r)]
        self.d.arc(box, start, end, fill=color, width=self.w(width))

    def arrow(self, x1, y1, x2, y2, color=INK, width=6, head=14):
        """A line from (x1, y1) with a filled head at (x2, y2)."""
        ang = math.atan2(y2 - y1, x2 - x1)
        bx, by = x2 - head * math.cos(ang), y2 - head * math.sin(ang)
        self.line([(x1, y1), (bx, by)], color, width)
        nx, ny = -math.sin(ang) * head * 0.6, math.cos(ang) * head * 0.6
        self.d.polygon(self.pts([(x2, y2), (bx + nx, by + ny), (bx - nx, by - ny)]), fill=color)

    def led(self, cx, cy, r=3.2, color=GREEN):
        if self.detail:
            self.circle(cx, cy, r, color, outline=None)

    def result(self):
        return self.img.resize((self.size, self.size), Image.LANCZOS)


# --- devices ----------------------------------------------------------------

def server(p):
    p.rect(26, 5, 74, 95, BODY, r=5)
    for y in (14, 30, 46):
        # At the smallest size outlined bays would run together.
        p.rect(33, y, 67, y + 11, BODY_DARK, r=1.5, width=1.5, outline=INK if p.detail else None)
        p.led(61, y + 5.5)
    if p.detail:
        for y in (66, 72, 78, 84):
            p.line([(34, y), (66, y)], BODY_DARK, 2.5)
    else:
        p.rect(33, 66, 67, 86, BODY_DARK, outline=None)


def monitor(p, x1, y1, x2, y2):
    p.rect(x1, y1, x2, y2, BODY, r=4)
    p.rect(x1 + 6, y1 + 6, x2 - 6, y2 - 7, SCREEN, outline=None)
    sx1, sy1, sx2, sy2 = x1 + 6, y1 + 6, x2 - 6, y2 - 7
    p.poly([(sx1, sy2), (sx1, sy1 + (sy2 - sy1) * 0.55), (sx1 + (sx2 - sx1) * 0.45, sy1),
            (sx1 + (sx2 - sx1) * 0.75, sy1), (sx1 + (sx2 - sx1) * 0.2, sy2)], SCREEN_HI, outline=None)


def pc(p):
    p.poly([(42, 66), (58, 66), (62, 82), (38, 82)], BODY_DARK)
    p.rect(22, 80, 78, 90, BODY, r=3)
    monitor(p, 8, 10, 92, 68)


def laptop_shape(p, ox, oy, s):
    def t(x, y):
        return (ox + x * s, oy + y * s)
    x1, y1 = t(18, 18)
    x2, y2 = t(82, 66)
    monitor(p, x1, y1, x2, y2)
    p.poly([t(16, 68), t(84, 68), t(96, 84), t(4, 84)], BODY)
    if p.detail:
        p.line([t(40, 78), t(60, 78)], BODY_DARK, 3 * s)


def laptop(p):
    laptop_shape(p, 0, 4, 1.0)


def wifi(p, cx, cy, r0, step, n=3, color=BLUE, width=5):
    p.circle(cx, cy, width * 0.8, color, outline=None)
    for i in range(n):
        p.arc(cx, cy, r0 + i * step, 225, 315, color, width)


def wifilaptop(p):
    laptop_shape(p, 0, 16, 0.82)
    wifi(p, 74, 34, 10, 10, 3, BLUE, 5)


def router(p):
    # A short cylinder seen from above, with arrows in and out on its top.
    p.rect(8, 36, 92, 72, BLUE, outline=None)
    p.ellipse(8, 56, 92, 88, BLUE)
    p.rect(8 + 1, 36, 92 - 1, 72, BLUE, outline=None)
    p.line([(8, 36), (8, 72)])
    p.line([(92, 36), (92, 72)])
    p.ellipse(8, 18, 92, 54, SCREEN_HI)
    w, h = 5, 9
    p.arrow(22, 30, 40, 34, WHITE, w, h)
    p.arrow(78, 42, 60, 38, WHITE, w, h)
    p.arrow(44, 40, 28, 46, WHITE, w, h)
    p.arrow(56, 32, 72, 26, WHITE, w, h)


def rack_box(p, color):
    p.rect(4, 30, 96, 74, color, r=5)


def ports(p, n, x1, x2, y, color=SCREEN):
    step = (x2 - x1) / n
    for i in range(n):
        x = x1 + i * step
        p.rect(x + step * 0.18, y, x + step * 0.82, y + 11, color, outline=None)


def switch(p):
    rack_box(p, TEAL)
    if p.detail:
        p.arrow(12, 39, 60, 39, WHITE, 6, 12)
        p.arrow(88, 52, 40, 52, WHITE, 6, 12)
        ports(p, 8, 10, 90, 59, SCREEN)
    else:
        p.arrow(10, 43, 66, 43, WHITE, 8, 16)
        p.arrow(90, 61, 34, 61, WHITE, 8, 16)


def hub(p):
    rack_box(p, BODY)
    if p.detail:
        for i in range(6):
            p.led(19 + i * 12.4, 40, 3)
        ports(p, 6, 12, 88, 54, SCREEN)
    else:
        p.line([(12, 46), (88, 46)], GREEN, 6)
        p.line([(12, 60), (88, 60)], SCREEN, 8)


def accesspoint(p):
    p.rect(47, 46, 53, 66, GREY, outline=None)
    p.ellipse(18, 62, 82, 90, BODY)
    p.led(50, 76, 3.5)
    wifi(p, 50, 50, 14, 12, 3, BLUE, 6)


def firewall(p):
    p.rect(8, 14, 92, 86, BRICK)
    rows = 4
    h = 72 / rows
    for r in range(rows):
        y = 14 + r * h
        if r > 0:
            p.line([(9, y), (91, y)], MORTAR, 3)
        xs = (29, 50, 71) if r % 2 == 0 else (18.5, 39.5, 60.5, 81.5)
        for x in xs:
            p.line([(x, y + 1.5), (x, y + h - 1.5)], MORTAR, 3)
    p.rect(8, 14, 92, 86, None)


def printer(p):
    p.rect(28, 6, 72, 36, WHITE, width=1.5)
    if p.detail:
        for y in (14, 20, 26):
            p.line([(34, y), (66, y)], BODY_DARK, 2)
    p.rect(8, 32, 92, 74, BODY, r=5)
    p.rect(20, 58, 80, 64, SCREEN, outline=None)
    p.led(80, 42, 3.5)
    p.rect(26, 62, 74, 92, WHITE, width=1.5)
    if p.detail:
        for y in (72, 78, 84):
            p.line([(32, y), (68, y)], BODY_DARK, 2)


def cellphone(p):
    p.rect(28, 4, 72, 96, INK, r=8)
    p.rect(32, 14, 68, 80, SCREEN, outline=None)
    p.poly([(32, 80), (32, 52), (58, 14), (68, 14), (38, 80)], SCREEN_HI, outline=None)
    p.circle(50, 88, 3.5, BODY_DARK, outline=None)


def antennatower(p):
    p.line([(50, 22), (30, 94)], INK, 4)
    p.line([(50, 22), (70, 94)], INK, 4)
    p.line([(22, 94), (78, 94)], INK, 4)
    for (ya, yb) in ((40, 58), (58, 78), (78, 94)):
        xa = 50 - (ya - 22) * 20 / 72
        xb = 50 - (yb - 22) * 20 / 72
        p.line([(xa, ya), (100 - xb, yb)], GREY, 3)
        p.line([(100 - xa, ya), (xb, yb)], GREY, 3)
    p.circle(50, 20, 6, RED)
    for r in (16, 28):
        p.arc(50, 20, r, 140, 220, BLUE, 5)
        p.arc(50, 20, r, -40, 40, BLUE, 5)


# --- other categories -----------------------------------------------------------

def cloud(p):
    blobs = [(30, 58, 20), (50, 44, 24), (72, 56, 19), (20, 68, 12), (82, 68, 12), (52, 66, 20)]
    t = p.line_px * 100.0 / p.size   # the outline width on the grid
    # Outline first, each blob a little larger, then the fill over it, so
    # that only the outer edge shows.
    for cx, cy, r in blobs:
        p.circle(cx, cy, r + t, INK, outline=None)
    p.rect(20, 62, 82, 80 + t, INK, outline=None)
    for cx, cy, r in blobs:
        p.circle(cx, cy, r, CLOUD, outline=None)
    p.rect(20, 62, 82, 80, CLOUD, outline=None)


def queue(p):
    # Waiting room open on the left, three jobs, and the server.
    p.line([(4, 30), (58, 30), (58, 70), (4, 70)], INK, 5)
    if p.detail:
        for x in (26, 38, 50):
            p.rect(x - 4.5, 36, x + 4.5, 64, ORANGE, width=2)
    else:
        for x in (24, 44):
            p.rect(x - 6, 38, x + 6, 62, ORANGE, outline=None)
    p.circle(78, 50, 17, BODY)
    p.circle(78, 50, 6, ORANGE, outline=None)


def source(p):
    p.circle(34, 50, 26, GREEN)
    p.line([(34, 38), (34, 62)], WHITE, 7)
    p.line([(22, 50), (46, 50)], WHITE, 7)
    p.arrow(62, 50, 96, 50, INK, 7, 16)


def sink(p):
    p.arrow(4, 50, 38, 50, INK, 7, 16)
    p.circle(66, 50, 26, RED)
    p.line([(56, 40), (76, 60)], WHITE, 7)
    p.line([(76, 40), (56, 60)], WHITE, 7)


def routing(p):
    p.line([(6, 50), (40, 50)], INK, 7)
    p.arrow(40, 50, 92, 16, INK, 6, 16)
    p.arrow(40, 50, 94, 50, INK, 6, 16)
    p.arrow(40, 50, 92, 84, INK, 6, 16)
    p.rect(26, 36, 54, 64, PURPLE, r=3)


def fork(p):
    p.line([(6, 50), (40, 50)], INK, 7)
    p.arrow(40, 50, 92, 22, INK, 6, 16)
    p.arrow(40, 50, 92, 78, INK, 6, 16)
    p.circle(40, 50, 13, TEAL)


def join(p):
    p.line([(8, 22), (58, 50)], INK, 6)
    p.line([(8, 78), (58, 50)], INK, 6)
    p.arrow(58, 50, 96, 50, INK, 7, 16)
    p.circle(58, 50, 13, TEAL)


def timer(p):
    p.rect(44, 4, 56, 14, GREY, width=2)
    p.circle(50, 55, 38, WHITE)
    if p.detail:
        for i in range(12):
            a = i * math.pi / 6
            r1 = 30 if i % 3 else 27
            p.line([(50 + r1 * math.sin(a), 55 - r1 * math.cos(a)),
                    (50 + 34 * math.sin(a), 55 - 34 * math.cos(a))], INK, 2.5)
    p.line([(50, 55), (50, 30)], INK, 5)
    p.line([(50, 55), (66, 63)], RED, 5)
    p.circle(50, 55, 3.5, INK, outline=None)


def delay(p):
    p.rect(22, 6, 78, 14, BODY_DARK, r=2)
    p.rect(22, 86, 78, 94, BODY_DARK, r=2)
    glass = [(28, 14), (72, 14), (54, 48), (54, 52), (72, 86), (28, 86), (46, 52), (46, 48)]
    p.poly(glass, WHITE)
    p.poly([(37, 31), (63, 31), (51, 48), (49, 48)], ORANGE, outline=None)
    p.poly([(50, 62), (68, 84), (32, 84)], ORANGE, outline=None)
    p.line([(50, 50), (50, 80)], ORANGE, 2.5)
    p.poly(glass, None)


def abstract_router(p):
    p.circle(50, 50, 44, BLUE)
    w, h = 7, 13
    p.arrow(20, 20, 42, 42, WHITE, w, h)
    p.arrow(80, 80, 58, 58, WHITE, w, h)
    p.arrow(42, 58, 20, 80, WHITE, w, h)
    p.arrow(58, 42, 80, 20, WHITE, w, h)


def abstract_switch(p):
    p.rect(6, 6, 94, 94, TEAL, r=14)
    p.arrow(18, 36, 82, 36, WHITE, 8, 16)
    p.arrow(82, 64, 18, 64, WHITE, 8, 16)


def abstract_host(p):
    p.circle(50, 50, 44, BODY_DARK)
    p.rect(25, 26, 75, 62, SCREEN, r=3, outline=WHITE, width=4)
    p.line([(50, 62), (50, 72)], WHITE, 6)
    p.line([(34, 74), (66, 74)], WHITE, 6)


def abstract_server(p):
    for y in (10, 38, 66):
        p.rect(14, y, 86, y + 24, BLUE, r=5)
        p.led(74, y + 12, 4, WHITE)
        if p.detail:
            p.line([(24, y + 12), (56, y + 12)], SCREEN_HI, 4)


ICONS = {
    "device/server": server,
    "device/pc": pc,
    "device/laptop": laptop,
    "device/wifilaptop": wifilaptop,
    "device/router": router,
    "device/switch": switch,
    "device/hub": hub,
    "device/accesspoint": accesspoint,
    "device/firewall": firewall,
    "device/printer": printer,
    "device/cellphone": cellphone,
    "device/antennatower": antennatower,
    "misc/cloud": cloud,
    "block/queue": queue,
    "block/source": source,
    "block/sink": sink,
    "block/routing": routing,
    "block/fork": fork,
    "block/join": join,
    "block/timer": timer,
    "block/delay": delay,
    "abstract/router": abstract_router,
    "abstract/switch": abstract_switch,
    "abstract/host": abstract_host,
    "abstract/server": abstract_server,
}


def placeholder(size):
    """A dashed frame with a question mark: an image that was not found."""
    p = Pen(size)
    p.rect(3, 3, 97, 97, (255, 255, 255, 200), r=8, outline=None)
    for i in range(8):
        a, b = 8 + i * 11.5, 8 + i * 11.5 + 6.5
        for seg in (((a, 4), (b, 4)), ((a, 96), (b, 96)), ((4, a), (4, b)), ((96, a), (96, b))):
            p.line(list(seg), RED, 5)
    p.arc(50, 36, 16, 180, 40, RED, 9)
    p.line([(62, 46), (50, 56), (50, 64)], RED, 9)
    p.circle(50, 79, 6, RED, outline=None)
    return p.result()


def render(name, size):
    p = Pen(size)
    ICONS[name](p)
    return p.result()


def contact_sheet(path):
    order = list(SIZES.items())
    cell = max(SIZES.values()) + 12
    cols = len(order) * 2 + 1
    img = Image.new("RGB", (cell * cols, cell * (len(ICONS) + 1)), (255, 255, 255))
    d = ImageDraw.Draw(img)
    # The right half on the dark grey that some canvases use.
    d.rectangle([cell * (len(order) + 1), 0, img.width, img.height], fill=(96, 100, 108))
    for row, name in enumerate(ICONS):
        d.text((4, row * cell + cell // 2 - 6), name.split("/")[1][:10], fill=(0, 0, 0))
        for col, (suffix, size) in enumerate(order):
            icon = render(name, size)
            for half in (0, 1):
                x = cell * (1 + col + half * len(order)) + (cell - size) // 2
                y = row * cell + (cell - size) // 2
                img.paste(icon, (x, y), icon)
    ph = placeholder(PLACEHOLDER_SIZE)
    img.paste(ph, (cell + 6, len(ICONS) * cell + 6), ph)
    img.save(path)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(here, "..", "rovuv", "icons"),
                    help="directory to write the icons to (default: rovuv/icons)")
    ap.add_argument("--sheet", help="also write a contact sheet of every icon at every size")
    args = ap.parse_args()

    count = 0
    for name in ICONS:
        category, base = name.split("/")
        os.makedirs(os.path.join(args.out, category), exist_ok=True)
        for suffix, size in SIZES.items():
            render(name, size).save(os.path.join(args.out, category, base + suffix + ".png"), optimize=True)
            count += 1
    placeholder(PLACEHOLDER_SIZE).save(os.path.join(args.out, "placeholder.png"), optimize=True)
    print(f"gen-icons: {count} icons of {len(ICONS)} kinds and the placeholder in {os.path.normpath(args.out)}")
    if args.sheet:
        contact_sheet(args.sheet)
        print(f"gen-icons: contact sheet {args.sheet}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
