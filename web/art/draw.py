#!/usr/bin/env python3
"""Draws Pelmora's two marks and the Windows icon.

    python3 web/art/draw.py          (from the repository root)

Writes:
    web/emblem.png     192 x 192 RGBA  the Korvid mark: a white figure reaching
                                       up to a gold star
    web/logo.png       256 x 256 RGBA  the Pelmora mark: a white card, a gold
                                       tag and a gold star
    web/art/logo.ico   the logo at 256 (PNG), 64, 48, 32, 24 and 16 pixels
                       (32-bit bitmaps)

Only the Python standard library is used (zlib, struct). Every shape is a
signed-distance function; each pixel is the average of a grid of samples,
and each sample also gets a one-sample-wide soft edge, so outlines come out
smooth at every size. Each icon size is drawn at its own resolution rather
than scaled down from the large one. The output is byte-for-byte the same
on every run.
"""

import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
WEB = os.path.dirname(HERE)

# Palette (matches the app theme).
DEEP = (0x0B, 0x1D, 0x49)      # deep blue
NIGHT = (0x07, 0x13, 0x31)     # night
GOLD = (0xF0, 0xC0, 0x4F)      # gold
GOLD_EDGE = (0xB9, 0x83, 0x18)  # deeper gold, for edges
GOLD_LIGHT = (0xF8, 0xDC, 0x8A)  # highlight of the gold ring
WHITE = (0xFF, 0xFF, 0xFF)
CARD_SHADE = (0xE4, 0xEA, 0xF5)  # the lower end of the card's light gradient
INK = (0x1B, 0x33, 0x70)       # lines printed on the card

# Badge geometry, in scene units: the canvas spans [-1, 1] on both axes,
# y pointing up.
R_OUT = 0.975    # outer edge of the badge
R_RIM = 0.935    # inner side of the deep-gold outer rim
R_RING = 0.805   # inner edge of the gold ring (the blue disc starts here)
R_LINE = 0.030   # width of the deep-gold line between ring and disc


# --------------------------------------------------------------------------
# Small vector helpers and distance functions.

def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def smooth(t):
    t = clamp(t)
    return t * t * (3.0 - 2.0 * t)


def rot(x, y, deg):
    """Rotates the point by -deg, i.e. puts it in the frame of a shape that
    is itself turned by deg (counter-clockwise)."""
    a = math.radians(deg)
    c, s = math.cos(a), math.sin(a)
    return c * x + s * y, -s * x + c * y


def sd_circle(x, y, cx, cy, r):
    return math.hypot(x - cx, y - cy) - r


def sd_box(x, y, hw, hh, r=0.0):
    """Rounded box centred on the origin; hw, hh are the half sizes."""
    qx = abs(x) - hw + r
    qy = abs(y) - hh + r
    ox, oy = max(qx, 0.0), max(qy, 0.0)
    return math.hypot(ox, oy) + min(max(qx, qy), 0.0) - r


def sd_segment(x, y, ax, ay, bx, by, r):
    px, py = x - ax, y - ay
    dx, dy = bx - ax, by - ay
    h = clamp((px * dx + py * dy) / (dx * dx + dy * dy))
    return math.hypot(px - dx * h, py - dy * h) - r


def sd_round_cone(x, y, ax, ay, bx, by, r1, r2):
    """A segment whose radius goes from r1 at a to r2 at b (a tapered limb)."""
    bax, bay = bx - ax, by - ay
    l2 = bax * bax + bay * bay
    rr = r1 - r2
    a2 = l2 - rr * rr
    il2 = 1.0 / l2
    pax, pay = x - ax, y - ay
    yy = pax * bax + pay * bay
    z = yy - l2
    qx, qy = pax * l2 - bax * yy, pay * l2 - bay * yy
    x2 = qx * qx + qy * qy
    y2 = yy * yy * l2
    z2 = z * z * l2
    k = math.copysign(1.0, rr) * rr * rr * x2
    if math.copysign(1.0, z) * a2 * z2 > k:
        return math.sqrt(x2 + z2) * il2 - r2
    if math.copysign(1.0, yy) * a2 * y2 < k:
        return math.sqrt(x2 + y2) * il2 - r1
    return (math.sqrt(x2 * a2 * il2) + yy * rr) * il2 - r1


K1X, K1Y = 0.809016994375, -0.587785252292


def sd_star(x, y, cx, cy, r, rf, deg=0.0):
    """Five-pointed star, one point up; rf sets how deep the notches are."""
    px, py = rot(x - cx, y - cy, deg)
    px = abs(px)
    d = max(K1X * px + K1Y * py, 0.0) * 2.0
    px -= d * K1X
    py -= d * K1Y
    d = max(-K1X * px + K1Y * py, 0.0) * 2.0
    px -= d * -K1X
    py -= d * K1Y
    px = abs(px)
    py -= r
    bax, bay = rf * -K1Y, rf * K1X - 1.0
    h = clamp((px * bax + py * bay) / (bax * bax + bay * bay), 0.0, r)
    dist = math.hypot(px - bax * h, py - bay * h)
    return dist if (py * bax - px * bay) > 0 else -dist


def sd_polygon(x, y, pts):
    """Signed distance to a simple polygon given as a list of (x, y)."""
    d = (x - pts[0][0]) ** 2 + (y - pts[0][1]) ** 2
    s = 1.0
    n = len(pts)
    j = n - 1
    for i in range(n):
        vix, viy = pts[i]
        vjx, vjy = pts[j]
        ex, ey = vjx - vix, vjy - viy
        wx, wy = x - vix, y - viy
        h = clamp((wx * ex + wy * ey) / (ex * ex + ey * ey))
        bx, by = wx - ex * h, wy - ey * h
        d = min(d, bx * bx + by * by)
        c1 = y >= viy
        c2 = y < vjy
        c3 = ex * wy > ey * wx
        if (c1 and c2 and c3) or (not c1 and not c2 and not c3):
            s = -s
        j = i
    return s * math.sqrt(d)


# --------------------------------------------------------------------------
# The scenes. A scene is a list of layers painted back to front; a layer is
# (distance function, colour function). Colour functions take (x, y) and
# return an RGB triple in 0..255.

def flat(c):
    return lambda x, y: c


def vgrad(top, bottom, y0, y1):
    """Vertical gradient from `top` at y0 to `bottom` at y1."""
    def paint(x, y):
        return mix(top, bottom, smooth((y0 - y) / (y0 - y1)))
    return paint


def ring_paint(x, y):
    # Lit from the top left: a light band up there, deeper gold low right.
    t = smooth((0.55 * x - 0.85 * y + 1.0) / 2.0)
    if t < 0.5:
        return mix(GOLD_LIGHT, GOLD, t * 2.0)
    return mix(GOLD, (0xD6, 0x9F, 0x2C), (t - 0.5) * 2.0)


def disc_paint(x, y):
    # Deep blue in the upper middle, night at the rim.
    r = math.hypot(x + 0.10, y - 0.22) / 1.05
    return mix(DEEP, NIGHT, smooth(r))


def badge_layers(small):
    layers = [
        (lambda x, y: math.hypot(x, y) - R_OUT, flat(GOLD_EDGE)),
        (lambda x, y: math.hypot(x, y) - R_RIM, ring_paint),
    ]
    if not small:
        layers.append((lambda x, y: math.hypot(x, y) - R_RING - R_LINE,
                       flat(GOLD_EDGE)))
    layers.append((lambda x, y: math.hypot(x, y) - R_RING, disc_paint))
    return layers


def gold_shape(sd, edge, top, bottom):
    """A gold shape with a deeper gold edge of width `edge`."""
    return [
        (sd, flat(GOLD_EDGE)),
        (lambda x, y: sd(x, y) + edge, vgrad(GOLD_LIGHT, GOLD, top, bottom)),
    ]


def halo(sd, width):
    """A night-blue band around a shape, to part it from what lies below."""
    return (lambda x, y: sd(x, y) - width, flat(NIGHT))


# The emblem: a figure reaching up to a star.

def emblem_layers():
    star_c = (0.285, 0.395)
    star_r = 0.215

    def star(x, y):
        return sd_star(x, y, star_c[0], star_c[1], star_r, 0.50, -12.0) - 0.012

    head = (-0.205, 0.185, 0.112)
    neck = (-0.175, 0.030)
    hip = (-0.265, -0.325)
    shoulder_f = (-0.135, 0.010)  # the reaching arm
    hand_f = (0.115, 0.255)
    shoulder_b = (-0.215, -0.005)  # the other arm, swung back
    hand_b = (-0.480, -0.120)
    foot_f = (-0.080, -0.640)
    knee_b = (-0.350, -0.500)
    foot_b = (-0.505, -0.600)

    def figure(x, y):
        d = sd_circle(x, y, *head)
        d = min(d, sd_round_cone(x, y, neck[0], neck[1], hip[0], hip[1],
                                 0.095, 0.070))
        d = min(d, sd_round_cone(x, y, shoulder_f[0], shoulder_f[1],
                                 hand_f[0], hand_f[1], 0.058, 0.036))
        d = min(d, sd_round_cone(x, y, shoulder_b[0], shoulder_b[1],
                                 hand_b[0], hand_b[1], 0.056, 0.036))
        d = min(d, sd_round_cone(x, y, hip[0], hip[1], foot_f[0], foot_f[1],
                                 0.068, 0.042))
        d = min(d, sd_round_cone(x, y, hip[0], hip[1], knee_b[0], knee_b[1],
                                 0.066, 0.048))
        d = min(d, sd_round_cone(x, y, knee_b[0], knee_b[1], foot_b[0],
                                 foot_b[1], 0.048, 0.040))
        return d

    def glow(x, y):
        return max(math.hypot(x - star_c[0], y - star_c[1]) - star_r * 2.1,
                   math.hypot(x, y) - R_RING)

    def glow_paint(x, y):
        # A soft light behind the star that fades into the disc.
        t = math.hypot(x - star_c[0], y - star_c[1]) / (star_r * 2.1)
        return mix((0x33, 0x4D, 0x92), disc_paint(x, y), smooth(t) ** 0.6)

    layers = badge_layers(False)
    layers.append((glow, glow_paint))
    layers += gold_shape(star, 0.024, star_c[1] + star_r, star_c[1] - star_r)
    layers.append((figure, vgrad(WHITE, CARD_SHADE, 0.30, -0.65)))
    return layers


# The logo: a card, a tag and a star. Drawn in three levels of detail: the
# full mark from 48 pixels up, fewer lines on the card at 32, and at 24 and
# 16 a plainer arrangement whose card edges fall on whole pixels.

def logo_layers(n=256):
    if n <= 24:
        return logo_small(n)
    px = 2.0 / n
    card_c = (-0.105, -0.005)
    card_a = 8.0
    card_hw, card_hh, card_r = 0.455, 0.300, 0.070

    def card(x, y):
        qx, qy = rot(x - card_c[0], y - card_c[1], card_a)
        return sd_box(qx, qy, card_hw, card_hh, card_r)

    def card_lines(x, y):
        qx, qy = rot(x - card_c[0], y - card_c[1], card_a)
        # A round avatar on the right (the app reads right to left) and text
        # lines beside and below it.
        d = sd_circle(qx, qy, 0.265, 0.110, 0.092)
        d = min(d, sd_segment(qx, qy, -0.300, 0.150, 0.100, 0.150, 0.036))
        d = min(d, sd_segment(qx, qy, -0.180, 0.050, 0.100, 0.050, 0.022))
        d = min(d, sd_segment(qx, qy, -0.100, -0.110, 0.330, -0.110, 0.020))
        return d

    if n <= 32:
        # Upright, with its edges and lines on whole pixels.
        def snap(v):
            return round((v + 1.0) / px) * px - 1.0
        card_a = 0.0
        x0, x1 = snap(-0.56), snap(0.35)
        y0, y1 = snap(-0.30), snap(0.30)
        card_c = ((x0 + x1) / 2, (y0 + y1) / 2)
        card_hw, card_hh = (x1 - x0) / 2, (y1 - y0) / 2
        line1 = snap(card_c[1] + 0.10)
        line2 = snap(card_c[1] - 0.12) + px / 2

    def card_lines_32(x, y):
        qx, qy = x - card_c[0], y
        d = sd_circle(qx, qy, 0.26, line1, 0.10)
        d = min(d, sd_box(qx + 0.10, qy - line1, 0.22, px))
        d = min(d, sd_box(qx + 0.02, qy - line2, 0.30, px / 2))
        return d

    tag_c = (0.225, -0.335)
    tag_a = 28.0

    def tag_outline(x, y):
        qx, qy = rot(x - tag_c[0], y - tag_c[1], tag_a)
        # Pointed end on the left, with the string hole in it.
        pts = [(-0.285, 0.0), (-0.145, 0.150), (0.235, 0.150),
               (0.235, -0.150), (-0.145, -0.150)]
        return sd_polygon(qx, qy, pts) - 0.035, qx, qy

    def tag(x, y):
        d, qx, qy = tag_outline(x, y)
        hole = sd_circle(qx, qy, -0.150, 0.0, max(0.048, 1.0 * px))
        return max(d, -hole)

    def tag_body(x, y):
        return tag_outline(x, y)[0]

    star_c = (0.385, 0.390)
    star_r = 0.195

    def star(x, y):
        return sd_star(x, y, star_c[0], star_c[1], star_r, 0.50, -10.0) - 0.012

    layers = badge_layers(False)
    # The card, with a soft shadow first.
    layers.append((lambda x, y: card(x + 0.018, y + 0.030) - 0.020,
                   flat((0x05, 0x0E, 0x26))))
    layers.append((card, vgrad(WHITE, CARD_SHADE, 0.30, -0.32)))
    layers.append((card_lines if n >= 48 else card_lines_32, flat(INK)))
    layers.append(halo(tag_body, max(0.040, 0.8 * px)))
    edge = max(0.026, 0.45 * px)
    layers += gold_shape(tag, edge, tag_c[1] + 0.25, tag_c[1] - 0.25)
    layers.append(halo(star, max(0.035, 0.6 * px)))
    layers += gold_shape(star, edge, star_c[1] + star_r, star_c[1] - star_r)
    return layers


def logo_small(n):
    px = 2.0 / n

    def snap(v):
        return round((v + 1.0) / px) * px - 1.0

    r_ring = 0.79
    # Card: upright, edges on pixel boundaries.
    x0, x1 = snap(-0.62), snap(0.30)
    y0, y1 = snap(-0.27), snap(0.25)
    ccx, ccy = (x0 + x1) / 2, (y0 + y1) / 2
    chw, chh = (x1 - x0) / 2, (y1 - y0) / 2

    def card(x, y):
        return sd_box(x - ccx, y - ccy, chw, chh, 0.7 * px)

    tag_c = (0.30, -0.38)
    tag_a = 30.0 if n > 16 else 20.0

    def tag(x, y):
        qx, qy = rot(x - tag_c[0], y - tag_c[1], tag_a)
        pts = [(-0.24, 0.0), (-0.10, 0.14), (0.20, 0.14),
               (0.20, -0.14), (-0.10, -0.14)]
        return sd_polygon(qx, qy, pts) - 0.02

    star_c = (0.345, 0.385)
    star_r = 0.245

    def star(x, y):
        return sd_star(x, y, star_c[0], star_c[1], star_r, 0.55, -8.0)

    def ring(x, y):
        t = smooth((0.55 * x - 0.85 * y + 1.0) / 2.0)
        return mix((0xF6, 0xD0, 0x6A), (0xDE, 0xA8, 0x36), t)

    layers = [
        (lambda x, y: math.hypot(x, y) - R_OUT, flat(GOLD_EDGE)),
        (lambda x, y: math.hypot(x, y) - (R_OUT - 0.45 * px), ring),
        (lambda x, y: math.hypot(x, y) - r_ring, disc_paint),
        (card, flat(WHITE)),
        halo(star, 0.8 * px),
        halo(tag, 0.8 * px),
        (tag, flat(GOLD)),
        (star, flat(GOLD)),
    ]
    return layers


# --------------------------------------------------------------------------
# Rasterising.

def render(layers, n, ss):
    """Returns n*n RGBA pixels as a bytearray (row by row, top first)."""
    out = bytearray(n * n * 4)
    step = 2.0 / n           # one pixel, in scene units
    sub = step / ss          # one sample
    soft = sub               # soft edge width of a single sample
    offs = [(k + 0.5) / ss - 0.5 for k in range(ss)]
    inv = 1.0 / (ss * ss)
    outer = layers[0][0]
    for j in range(n):
        cy = 1.0 - (j + 0.5) * step
        for i in range(n):
            cx = -1.0 + (i + 0.5) * step
            if outer(cx, cy) > step:
                continue  # wholly outside the badge
            ar = ag = ab = aa = 0.0
            for oy in offs:
                y = cy - oy * step
                for ox in offs:
                    x = cx + ox * step
                    r = g = b = a = 0.0  # premultiplied
                    for sd, paint in layers:
                        cov = clamp(0.5 - sd(x, y) / soft)
                        if cov <= 0.0:
                            continue
                        cr, cg, cb = paint(x, y)
                        k = 1.0 - cov
                        r = cr * cov + r * k
                        g = cg * cov + g * k
                        b = cb * cov + b * k
                        a = cov + a * k
                    ar += r
                    ag += g
                    ab += b
                    aa += a
            aa *= inv
            o = (j * n + i) * 4
            if aa <= 0.0:
                continue
            s = inv / aa
            out[o] = int(clamp(ar * s, 0, 255) + 0.5)
            out[o + 1] = int(clamp(ag * s, 0, 255) + 0.5)
            out[o + 2] = int(clamp(ab * s, 0, 255) + 0.5)
            out[o + 3] = int(aa * 255.0 + 0.5)
    return out


def png(n, rgba, height=None):
    """Encodes n wide, height (default n) high RGBA pixels as PNG (colour
    type 6, 8 bits a channel)."""
    height = n if height is None else height
    def chunk(kind, data):
        body = kind + data
        return (struct.pack(">I", len(data)) + body
                + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF))

    stride = n * 4
    raw = bytearray()
    prev = bytes(stride)
    for j in range(height):
        row = bytes(rgba[j * stride:(j + 1) * stride])
        # Sub filter or Up filter, whichever leaves smaller residues.
        sub = bytearray(stride)
        up = bytearray(stride)
        for k in range(stride):
            left = row[k - 4] if k >= 4 else 0
            sub[k] = (row[k] - left) & 0xFF
            up[k] = (row[k] - prev[k]) & 0xFF
        cost = lambda f: sum(v if v < 128 else 256 - v for v in f)
        cands = [(cost(row), 0, row), (cost(sub), 1, sub), (cost(up), 2, up)]
        cands.sort(key=lambda c: (c[0], c[1]))
        raw.append(cands[0][1])
        raw += cands[0][2]
        prev = row
    ihdr = struct.pack(">IIBBBBB", n, height, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
            + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def dib(n, rgba):
    """A 32-bit icon bitmap (BGRA, bottom-up) with its AND mask."""
    head = struct.pack("<IiiHHIIiiII", 40, n, n * 2, 1, 32, 0, 0, 0, 0, 0, 0)
    pix = bytearray()
    for j in range(n - 1, -1, -1):
        for i in range(n):
            o = (j * n + i) * 4
            pix += bytes((rgba[o + 2], rgba[o + 1], rgba[o], rgba[o + 3]))
    mask_stride = ((n + 31) // 32) * 4
    mask = bytearray()
    for j in range(n - 1, -1, -1):
        row = bytearray(mask_stride)
        for i in range(n):
            if rgba[(j * n + i) * 4 + 3] == 0:
                row[i // 8] |= 0x80 >> (i % 8)
        mask += row
    return head + bytes(pix) + bytes(mask)


def ico(images):
    """images: list of (size, bytes of the entry)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, data in images:
        dim = 0 if size >= 256 else size
        out += struct.pack("<BBBBHHII", dim, dim, 0, 0, 1, 32, len(data),
                           offset)
        offset += len(data)
        body += data
    return out + body


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)
    print("wrote %s (%d bytes)" % (os.path.relpath(path), len(data)))


def samples_for(n):
    return 4 if n >= 128 else 6 if n >= 32 else 8


def main():
    emblem = render(emblem_layers(), 192, samples_for(192))
    write(os.path.join(WEB, "emblem.png"), png(192, emblem))

    logo = render(logo_layers(256), 256, samples_for(256))
    logo_png = png(256, logo)
    write(os.path.join(WEB, "logo.png"), logo_png)

    entries = [(256, logo_png)]
    for n in (64, 48, 32, 24, 16):
        pixels = render(logo_layers(n), n, samples_for(n))
        entries.append((n, dib(n, pixels)))
    write(os.path.join(HERE, "logo.ico"), ico(entries))

    # Preview sheets for looking at the small sizes (not part of the build).
    if os.environ.get("PELMORA_ART_PREVIEW"):
        for n in (64, 48, 32, 24, 16):
            pixels = render(logo_layers(n), n, samples_for(n))
            big = zoom(n, pixels, 256 // n)
            write("/tmp/logo_%d_zoom.png" % n, png(n * (256 // n), big))


def zoom(n, rgba, k):
    """Nearest-neighbour enlargement, on a light backdrop, for previews."""
    m = n * k
    out = bytearray(m * m * 4)
    for j in range(m):
        for i in range(m):
            o = ((j // k) * n + i // k) * 4
            a = rgba[o + 3] / 255.0
            p = (j * m + i) * 4
            for c in range(3):
                out[p + c] = int(rgba[o + c] * a + 240 * (1 - a) + 0.5)
            out[p + 3] = 255
    return out


if __name__ == "__main__":
    main()
