#!/usr/bin/python3
"""Draws the program icon: an amber tile with a row of four growing white dots
(a series) above a white badge holding a question mark (what comes next?).

Writes packaging/icons/series-reasoning.svg and
packaging/icons/<N>x<N>/series-reasoning.png for the hicolor sizes below, and
the browser build's icons in web/icons/: the tile at 192 and 512 px, and the
same drawing on a full-bleed amber square for home screens that cut icons to
their own shape (a "maskable" 512 px icon, the series and the badge inside its
safe circle, and Apple's 180 px touch icon).
The generated files are kept in the repository, so building or installing
never runs this script; run it again only after changing the drawing:

    /usr/bin/python3 packaging/make_icon.py      (needs python3-pil)
"""
from pathlib import Path

from PIL import Image, ImageDraw

# Everything is laid out on a 256 x 256 canvas and scaled from there.
CANVAS = 256
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)
SUPERSAMPLE = 1024  # PNGs are drawn this large and scaled down for smooth edges

TILE_BOX = (12, 12, 244, 244)
TILE_RADIUS = 52
TILE_FILL = (247, 178, 72)
TILE_BORDER = (214, 136, 38)
TILE_BORDER_WIDTH = 6

# (centre x, centre y, radius): the series, each dot a little larger.
DOTS = ((50, 76, 12), (93, 76, 15), (142, 76, 18), (197, 76, 21))  # even gaps of 16
DOT_FILL = (255, 255, 255)

BADGE = (128, 170, 58)  # centre x, centre y, radius
BADGE_FILL = (255, 255, 255)

# The question mark: a hook (three quarters of a circle, from its left point
# clockwise over the top down to its bottom point), a short stem, and a dot.
MARK_COLOR = (98, 104, 168)
HOOK = (128, 150, 20)  # centre x, centre y, radius
STEM_END_Y = 180
STROKE = 15
MARK_DOT = (128, 204, 9)

OUT_DIR = Path(__file__).resolve().parent / "icons"
NAME = "series-reasoning"
WEB_DIR = Path(__file__).resolve().parent.parent / "web" / "icons"

# A maskable icon may be cut to any shape that holds the circle of 40 % of its
# size around its centre; the drawing keeps a little inside that.
SAFE_RADIUS = 0.4 * CANVAS * 0.94


def hex_color(rgb):
    return "#%02x%02x%02x" % rgb


def svg():
    x0, y0, x1, y1 = TILE_BOX
    inset = TILE_BORDER_WIDTH / 2
    hx, hy, hr = HOOK
    parts = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{CANVAS}" height="{CANVAS}" '
        f'viewBox="0 0 {CANVAS} {CANVAS}">',
        f'  <rect x="{x0 + inset}" y="{y0 + inset}" width="{x1 - x0 - 2 * inset}" '
        f'height="{y1 - y0 - 2 * inset}" rx="{TILE_RADIUS - inset}" fill="{hex_color(TILE_FILL)}" '
        f'stroke="{hex_color(TILE_BORDER)}" stroke-width="{TILE_BORDER_WIDTH}"/>',
    ]
    for cx, cy, r in DOTS:
        parts.append(f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{hex_color(DOT_FILL)}" stroke="none"/>')
    bx, by, br = BADGE
    parts.append(f'  <circle cx="{bx}" cy="{by}" r="{br}" fill="{hex_color(BADGE_FILL)}" stroke="none"/>')
    parts.append(
        f'  <path d="M {hx - hr} {hy} A {hr} {hr} 0 1 1 {hx} {hy + hr} L {hx} {STEM_END_Y}" '
        f'fill="none" stroke="{hex_color(MARK_COLOR)}" stroke-width="{STROKE}" '
        f'stroke-linecap="round" stroke-linejoin="round"/>'
    )
    mx, my, mr = MARK_DOT
    parts.append(f'  <circle cx="{mx}" cy="{my}" r="{mr}" fill="{hex_color(MARK_COLOR)}" stroke="none"/>')
    parts.append("</svg>")
    return "\n".join(parts) + "\n"


def art_extent(centre):
    """How far the series and the badge reach from `centre` (x, y)."""
    cx, cy = centre
    return max(((x - cx) ** 2 + (y - cy) ** 2) ** 0.5 + r for x, y, r in DOTS + (BADGE,))


def art_centre():
    """The point the series and the badge reach least far from (to 1/4 px)."""
    points = [(x / 4, y / 4) for x in range(4 * 96, 4 * 160) for y in range(4 * 96, 4 * 160)]
    return min(points, key=art_extent)


def draw_large(full_bleed=False, art_scale=1.0):
    """The icon, SUPERSAMPLE px wide. `full_bleed`: an opaque amber square
    with no border, the drawing scaled by `art_scale` about the point it
    reaches least far from, moved to the middle."""
    k = SUPERSAMPLE / CANVAS
    ox, oy = art_centre() if full_bleed else (CANVAS / 2, CANVAS / 2)

    def s(v):
        return round(v * k)

    def sx(v):
        return s(CANVAS / 2 + (v - ox) * art_scale)

    def sy(v):
        return s(CANVAS / 2 + (v - oy) * art_scale)

    def circle(draw, cx, cy, r, fill):
        r *= art_scale
        draw.ellipse((sx(cx) - s(r), sy(cy) - s(r), sx(cx) + s(r), sy(cy) + s(r)), fill=fill)

    if full_bleed:
        image = Image.new("RGBA", (SUPERSAMPLE, SUPERSAMPLE), TILE_FILL + (255,))
        draw = ImageDraw.Draw(image)
    else:
        image = Image.new("RGBA", (SUPERSAMPLE, SUPERSAMPLE), (0, 0, 0, 0))
        draw = ImageDraw.Draw(image)
        draw.rounded_rectangle(tuple(s(v) for v in TILE_BOX), radius=s(TILE_RADIUS), fill=TILE_FILL,
                               outline=TILE_BORDER, width=s(TILE_BORDER_WIDTH))
    for cx, cy, r in DOTS:
        circle(draw, cx, cy, r, DOT_FILL)
    circle(draw, *BADGE, BADGE_FILL)

    hx, hy, hr = HOOK
    half = STROKE / 2
    outer = (hr + half) * art_scale
    # Angles run clockwise from three o'clock: 180 is the left point, 90 the bottom.
    draw.arc((sx(hx) - s(outer), sy(hy) - s(outer), sx(hx) + s(outer), sy(hy) + s(outer)),
             start=180, end=90, fill=MARK_COLOR, width=s(STROKE * art_scale))
    draw.rectangle((sx(hx) - s(half * art_scale), sy(hy + hr), sx(hx) + s(half * art_scale), sy(STEM_END_Y)),
                   fill=MARK_COLOR)
    for cx, cy in ((hx - hr, hy), (hx, STEM_END_Y)):  # round caps
        circle(draw, cx, cy, half, MARK_COLOR)
    circle(draw, *MARK_DOT, MARK_COLOR)
    return image


def main():
    OUT_DIR.mkdir(parents=True, exist_ok=True)
    (OUT_DIR / f"{NAME}.svg").write_text(svg(), encoding="utf-8")
    large = draw_large()
    for size in SIZES:
        target = OUT_DIR / f"{size}x{size}"
        target.mkdir(exist_ok=True)
        large.resize((size, size), Image.LANCZOS).save(target / f"{NAME}.png", optimize=True)
    write_web_icons(large)


def save_small(image, path):
    """A PNG with a palette of at most 256 colours: a few KiB for the page."""
    image.quantize(256, method=Image.Quantize.FASTOCTREE).save(path, optimize=True)


def write_web_icons(large):
    WEB_DIR.mkdir(parents=True, exist_ok=True)
    for size in (192, 512):
        save_small(large.resize((size, size), Image.LANCZOS), WEB_DIR / f"icon-{size}.png")
    maskable = draw_large(full_bleed=True, art_scale=SAFE_RADIUS / art_extent(art_centre()))
    save_small(maskable.resize((512, 512), Image.LANCZOS), WEB_DIR / "icon-maskable-512.png")
    # Apple's home screen rounds the corners a little and fills any
    # transparency with black: the full-bleed drawing at its own scale.
    touch = draw_large(full_bleed=True, art_scale=1.0)
    save_small(touch.resize((180, 180), Image.LANCZOS).convert("RGB"), WEB_DIR / "apple-touch-icon.png")


if __name__ == "__main__":
    main()
