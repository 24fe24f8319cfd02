"""Reference of the fast relight, the vignette and the colour match.

Reads one case from argv[1] (little-endian), writes its answer to argv[2].
Written from the description of each effect; maps arrive as packed rows of
the engine's pixel maps (blue, green, red, alpha; 8 or 16 bits).

  i32 op, then
  op 1 relight table: f64 light x, light y, strength; i32 gloss.
       answer: 64 x 64 bytes (row j, column i).
  op 2 relight apply: the op 1 inputs; i32 width, height; normal image
       (ceil(width/2) x ceil(height/2) x 4 bytes); source (width x height
       x 4); i32 band x0, y0, x1, y1 relative to the maps. answer: the
       destination (a copy of the source outside the band).
  op 3 vignette: f64 strength, hardness, size, red, green, blue; i32 frame
       width, height, left, top; f64 centre x, y; i32 wide, width, height,
       dest x0, y0, band x0, y0, x1, y1 (band in photograph pixels); image.
       answer: 4096 table bytes, then the image.
  op 4 colour match: i32 wide, boost, width, height, sample x0, y0, x1, y1,
       target x0, y0, x1, y1; source (width x height), destination (sample
       size), mask (width x height, one sample of the depth).
       answer: 766 i32 curve entries, then the destination.
"""
import math
import struct
import sys

import numpy as np


class Reader:
    def __init__(self, data):
        self.data, self.at = data, 0

    def i32(self):
        v = struct.unpack_from("<i", self.data, self.at)[0]
        self.at += 4
        return v

    def f64(self):
        v = struct.unpack_from("<d", self.data, self.at)[0]
        self.at += 8
        return v

    def array(self, shape, dtype):
        n = int(np.prod(shape)) * np.dtype(dtype).itemsize
        a = np.frombuffer(self.data, dtype=dtype, count=int(np.prod(shape)), offset=self.at).reshape(shape).copy()
        self.at += n
        return a


def relight_table(lx_in, ly_in, strength, gloss):
    s = 2 * strength if gloss else strength + 1
    k = min(1.0, math.sqrt(lx_in * lx_in + ly_in * ly_in) + 0.3) * s
    lx, ly = lx_in / 2, ly_in / 2
    if lx * lx + ly * ly > 1:
        n = math.sqrt(lx * lx + ly * ly)
        lx, ly = lx / n, ly / n
        lz = 0.0
    else:
        lz = math.sqrt(1 - lx * lx - ly * ly)
    t = np.zeros((64, 64), np.uint8)
    for j in range(64):
        for i in range(64):
            x, y = (i - 32) / 32, (j - 32) / 32
            r2 = x * x + y * y
            if r2 > 0.9:
                r2 = (r2 - 0.9) / 11 + 0.9
            z = math.sqrt(1 - r2)
            d = lx * x + ly * y + lz * z
            e = 2 * d * z - lz
            if gloss:
                g = 0.9 * e
                v = (25.6 if g < 0 else (g ** 4 + 0.2) * 128) * k + 128
            else:
                h = 0.3 * e
                v = ((0 if h < 0 else h ** 4) + max(d, 0) - 0.8) * 128 * k + 128
            t[j, i] = int(min(255.0, max(0.0, v)))
    return t


def relight_apply(table, normal, src, band):
    dst = src.copy()
    x0, y0, x1, y1 = band
    ys, xs = np.mgrid[y0:y1, x0:x1]
    n = normal[ys // 2, xs // 2].astype(np.int64)
    s = src[y0:y1, x0:x1, :3].astype(np.int64)
    w = n[..., 2:3]
    f0 = table[n[..., 1] // 4, n[..., 0] // 4].astype(np.int64)
    f1 = (5 * f0 + 128) // 6
    f2 = (5 * f1 + 128) // 6
    f = np.stack([f0, f1, f2], axis=-1)
    lit = np.minimum(255, (s * f) >> 7)
    out = np.where(w == 255, lit, (s * (255 - w) + w * lit) >> 8)
    out = np.where(w <= 4, s, out)
    dst[y0:y1, x0:x1, :3] = out
    dst[y0:y1, x0:x1, 3] = 255
    return dst


def vignette(r):
    strength, hardness, size, red, green, blue = (r.f64() for _ in range(6))
    fw, fh, fl, ft = (r.i32() for _ in range(4))
    cx, cy = r.f64(), r.f64()
    wide, w, h, dx0, dy0, bx0, by0, bx1, by1 = (r.i32() for _ in range(9))
    img = r.array((h, w, 4), np.uint16 if wide else np.uint8)
    centre_x = math.trunc((cx + 1) * (fw + 1) * 0.5 + fl)
    centre_y = math.trunc((cy + 1) * (fh + 1) * 0.5 + ft)
    aspect = fw / fh
    norm = (2 * (fw // 2 + 1) ** 2 * 256 + 4094) // 4095
    i = np.arange(4096)
    t = (np.tanh((3 / (size + 0.3) * np.sqrt(i / 4096) - 2) * (hardness + 1)) + 1) * 0.5 * 255 * strength
    table = np.clip(np.trunc(t), 0, 255).astype(np.int64)
    full = 65535 if wide else 255
    colour = [math.trunc(c * full) for c in (blue, green, red)]
    ys, xs = np.mgrid[by0 - dy0:by1 - dy0, bx0 - dx0:bx1 - dx0]
    dy = (ys + dy0 - centre_y) * aspect
    q = np.trunc(dy * dy).astype(np.int64)
    dx = (xs + dx0 - centre_x).astype(np.int64)
    index = np.minimum(((q + dx * dx) * 256) // norm, 4095)
    tt = table[index]
    out = img.astype(np.int64)
    sl = out[by0 - dy0:by1 - dy0, bx0 - dx0:bx1 - dx0]
    for c in range(3):
        sl[..., c] = (sl[..., c] * (256 - tt) + tt * colour[c]) >> 8
    return table.astype(np.uint8).tobytes() + out.astype(img.dtype).tobytes()


def colour_match(r):
    wide, boost, w, h, sx0, sy0, sx1, sy1, tx0, ty0, tx1, ty1 = (r.i32() for _ in range(12))
    dt = np.uint16 if wide else np.uint8
    src = r.array((h, w, 4), dt).astype(np.int64)
    dst = r.array((sy1 - sy0, sx1 - sx0, 4), dt).astype(np.int64)
    mask = r.array((h, w), dt).astype(np.int64)
    ha = np.ones(766, np.int64)
    hb = np.ones(766, np.int64)
    total, count = 128, 1
    for y in range(sy0, sy1):
        for x in range(sx0, sx1):
            if mask[y, x] * 3 <= (65535 if wide else 255):
                continue
            v = src[y, x]
            if not (2 * v[0] // 3 < dst[y - sy0, x - sx0, 0]):
                continue
            idx = int(v[0] + v[1] + v[2])
            if wide:
                idx //= 257
            ha[idx] += 1
            hb[idx] += 1
            total += idx
            count += 1
    ca, cb = np.cumsum(ha), np.cumsum(hb)
    m = total // count
    curve = np.zeros(766, np.int64)
    g = 0
    for i in range(766):
        while g < 764 and ca[g] < cb[i]:
            g += 1
        v = (g - m) * (1.1 if boost else 1.0) + m
        v = min(max(v, 0.0), 196605.0 if wide else 765.0)
        curve[i] = math.trunc(v * 1024 / max(i, 1))
    for y in range(ty0, ty1):
        for x in range(tx0, tx1):
            if mask[y, x] == 0:
                continue
            p = dst[y - sy0, x - sx0]
            s = int(p[0] + p[1] + p[2])
            if wide:
                lo, rem = s // 257, s % 257
                gain = (curve[lo] * (257 - rem) + curve[min(lo, 764) + 1] * rem) // 257
                lim, full = 1 << 26, 65535
            else:
                gain, lim, full = curve[s], 1 << 18, 255
            for c in range(3):
                v = int(p[c]) * int(gain)
                p[c] = full if v >= lim else v >> 10
    return curve.astype("<i4").tobytes() + dst.astype(dt).tobytes()


def main():
    r = Reader(open(sys.argv[1], "rb").read())
    op = r.i32()
    if op in (1, 2):
        lx, ly, strength = r.f64(), r.f64(), r.f64()
        table = relight_table(lx, ly, strength, r.i32() != 0)
        if op == 1:
            out = table.tobytes()
        else:
            w, h = r.i32(), r.i32()
            normal = r.array(((h + 1) // 2, (w + 1) // 2, 4), np.uint8)
            src = r.array((h, w, 4), np.uint8)
            band = [r.i32() for _ in range(4)]
            out = relight_apply(table, normal, src, band).tobytes()
    elif op == 3:
        out = vignette(r)
    elif op == 4:
        out = colour_match(r)
    else:
        raise SystemExit("unknown op %d" % op)
    open(sys.argv[2], "wb").write(out)


main()
