"""Plain-loop reference of the alpha-weighted blur and the single-pixel
smart average, for the tests.

Reads cases from argv[1], writes the results to argv[2]. Every case starts
with an int32 kind.

Kind 0, the alpha-weighted blur: int32 width, height, bytes per sample,
area x0, y0, x1, y1, map width, height, offset x, y; float64 radius; the
source's four samples per pixel; the map's starting samples. Result: the
map's samples. Cells of o = ceil(radius / 2.05f) pixels averaged with
alpha, 7-tap passes down and along with weights (table a) >> shift for
alpha above a quarter, cells and pixels of alpha 0 kept.

Kind 1, the single-pixel average: int32 width, height, bytes per sample,
layout (1 one sample; 4 the four-byte colour or 16-bit HSV layout), mask
width, height, point count; float64 width; the source's rows as bytes; the
mask samples; the points as int32 x, y. Result per point: int32 out[0..2],
-7 where a sample is not written.
"""
import math
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blur_reference import CaseReader, as_bytes, phase_tables, reduce_plain, work_area  # noqa: E402


def linear_blur(bps, area, off, radius, src, dst):
    sh, sw = src.shape[0], src.shape[1]
    thr, shift = (63, 8) if bps == 1 else (16383, 16)
    scale = 3000000.0 if bps == 1 else 11666.666666666666
    s = radius / 2.049999952316284
    o = max(1, min(math.ceil(s), max(sw, sh)))
    ax0, ay0, ax1, ay1 = area
    wx0, wy0, wx1, wy1 = work_area(area, 3 * o, o, sw, sh)
    u = math.ceil((wx1 - wx0) / o)
    v = math.ceil((wy1 - wy0) / o)
    red = reduce_plain(src, wx0, wy0, u, v, o, sw < o or sh < o)
    tabs, _ = phase_tables(o, 3 * s / o, scale)
    aw, ah = ax1 - ax0, ay1 - ay0
    inter = [[None] * u for _ in range(ah)]
    for r in range(ah):
        yy = (ay0 - wy0) + r
        k, ph = yy // o, yy % o
        for c in range(u):
            own = [int(x) for x in red[k, c]]
            if own[3] == 0:
                inter[r][c] = own
                continue
            sm = [0, 0, 0, 0]
            W = 0
            for kk in range(max(k - 3, 0), min(k + 3, v - 1) + 1):
                p = [int(x) for x in red[kk, c]]
                if p[3] <= thr:
                    continue
                w = (tabs[ph][6 - (kk - (k - 3))] * p[3]) >> shift
                for ch in range(4):
                    sm[ch] += p[ch] * w
                W += w
            inter[r][c] = own if W == 0 else [(sm[ch] + W // 2) // W for ch in range(4)]
    for r in range(ah):
        for i in range(aw):
            xx = (ax0 - wx0) + i
            k, ph = xx // o, xx % o
            sp = [int(x) for x in src[ay0 + r, ax0 + i]]
            sm = [0, 0, 0]
            W = 0
            if inter[r][k][3] != 0:
                for cc in range(max(k - 3, 0), min(k + 3, u - 1) + 1):
                    p = inter[r][cc]
                    if p[3] <= thr:
                        continue
                    w = (tabs[ph][6 - (cc - (k - 3))] * p[3]) >> shift
                    for ch in range(3):
                        sm[ch] += p[ch] * w
                    W += w
            for ch in range(3):
                dst[off[1] + r, off[0] + i, ch] = sp[ch] if W == 0 else (sm[ch] + W // 2) // W
            dst[off[1] + r, off[0] + i, 3] = sp[3]


def single(bps, layout, width, rows, mask, x, y):
    sh = len(rows)
    sw = len(rows[0]) // (layout * bps if layout == 1 else 4)
    c = math.ceil(width)
    n = 2 * c + 1
    factor = 1.0 if bps == 1 else 0.00390625
    table = [[int(math.exp(-1.5 * ((i - width) * (i - width) + (j - width) * (j - width)) / (width * width)) *
                  (9000000.0 / (c * c)) * factor) for i in range(n)] for j in range(n)]
    bpp = bps if layout == 1 else 4

    def px(xx, yy):
        return rows[yy][xx * bpp:(xx + 1) * bpp]

    def v16(b, at):
        return b[at] | (b[at + 1] << 8)

    def samples(p):
        if layout == 1:
            return (p[0] if bps == 1 else v16(p, 0),)
        return (p[1], p[2] if bps == 1 else v16(p, 2))

    p0 = px(x, y)
    if x <= c or y <= c or x >= sw - c or y >= sh - c:
        if layout == 1:
            val = samples(p0)[0]
            return [val, val, val]
        return [p0[0], p0[1], p0[2] if bps == 1 else v16(p0, 2)]
    step = n // 4 + 1
    s = [0, 0]
    W = 0
    mh, mw = mask.shape
    for dy in range(-c, c, step):
        for dx in range(-c, c, step):
            if x + dx >= mw or y + dy >= mh:
                continue
            m = int(mask[y + dy, x + dx])
            if bps == 1:
                f = 0 if m < 64 else (m if m < 127 else 256 - m)
            else:
                f = 0 if m <= 16383 else (m // 257 if m < 32639 else 256 - m // 257)
            if f == 0:
                continue
            w = f * table[dy + c][dx + c]
            sv = samples(px(x + dx, y + dy))
            for k in range(len(sv)):
                s[k] += sv[k] * w
            W += w
    own = samples(p0)
    if layout == 1:
        return [own[0] if W == 0 else s[0] // W, -7, -7]
    return [-7] + [own[k] if W == 0 else (s[k] + W // 2) // W for k in range(2)]


def main():
    r = CaseReader(open(sys.argv[1], "rb").read())
    out = bytearray()
    while r.more():
        (kind,) = r.ints(1)
        if kind == 0:
            sw, sh, bps, ax0, ay0, ax1, ay1, dw, dh, ox, oy = r.ints(11)
            radius = r.f64()
            src = r.samples(sw, sh, 4, bps)
            dst = r.samples(dw, dh, 4, bps)
            linear_blur(bps, (ax0, ay0, ax1, ay1), (ox, oy), radius, src, dst)
            out += as_bytes(dst, bps)
        else:
            sw, sh, bps, layout, mw, mh, npts = r.ints(7)
            width = r.f64()
            bpp = bps if layout == 1 else 4
            rows = [r.raw(sw * bpp) for _ in range(sh)]
            mask = r.samples(mw, mh, 1, bps)[:, :, 0]
            for _ in range(npts):
                x, y = r.ints(2)
                out += struct.pack("<3i", *single(bps, layout, width, rows, mask, x, y))
    open(sys.argv[2], "wb").write(bytes(out))


if __name__ == "__main__":
    main()
