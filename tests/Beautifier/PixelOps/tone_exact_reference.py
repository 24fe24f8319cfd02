"""The skin value and hair value passes in real arithmetic.

Reads the cases of tone_reference.py (ops 0 and 4 only) from argv[1] and
writes, for each case, the value of every map pixel after the pass as
little-endian float64 (width x height, rows in order) to argv[2].

Every shift of a sample level (>> 8, >> 15, >> 16 of a product with a
value) is a true division and the shine table is not truncated; what does
not depend on the depth stays the integer the pass computes: the strength
mask, the target pull's quotient, the levels' threshold and gains, the
parameters' fixed-point numbers and the brightness lift's 8-bit level.
A 16-bit pass of a widened map should then lie near 257 times these
values, with no more than its own fine flooring.
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from region_walk_reference import Reader  # noqa: E402
from tone_reference import clamp, feature, fixed, level, mask8, read_map, tile_byte, value_of  # noqa: E402


def cdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def skin_value(d, ival, b1, dst, A, B, C, D, tile, feats, area, frame, wide):
    L = 257 if wide else 1
    mx = 65535 if wide else 255
    x0, y0, x1, y1 = area
    fx0, fy0 = frame
    order = [0, 1, 5, 6, 2, 3, 4]
    weights = [fixed(d[k], 255) for k in (14, 15, 21, 22, 16, 17, 18)]
    w9, w10 = fixed(d[23], 255), fixed(d[24], 255)
    m2k, m3k = fixed(d[19], 40), fixed(d[20], 40)
    d0, d1, d2, d3 = (fixed(d[k], 256) for k in range(4))
    d8 = fixed(d[8], 512)
    d9 = fixed((d[9] + 1.0) * d8, 0.5)
    grain = fixed(d[11] * 256.0 + 256.0, 1.0)
    pull, target = fixed(d[12], 255), ival * L
    d5, d6, d7 = fixed(d[5], 128), fixed(d[6], 128), fixed(d[7], 128)
    t = fixed(d[10], 1.0) * L
    t2 = cdiv(t * 18, 16)
    spread = 250 * L * L
    out = np.array([[value_of(dst, x, y, wide) for x in range(dst.shape[1])] for y in range(dst.shape[0])], float)
    for y in range(y0, y1):
        for x in range(x0, x1):
            v = value_of(dst, x, y, wide)
            c = value_of(C, x, y, wide)
            dv = level(D, x, y, wide)
            m = mask8(A, x, y)
            for k in range(7):
                if weights[k] != 0:
                    f = feature(feats[order[k]], x, y, 0)
                    if f is not None:
                        m += (f * weights[k]) >> (7 if k == 6 else 8)
            m = clamp(m, 0, 255)
            r = float(v)
            if m != 0 and b1:
                k_ = 256 - 2 * m
                a = clamp(k_ + 256 - (d0 if c <= v else d1), 0, 256)
                s = clamp(k_ - (d2 if dv < c else d3), -a, 0)
                s -= d9
                a += d8
                u = 256 - a
                r = ((u - s) * c + s * dv + a * v) / 256.0
                if pull != 0 and 2 * m - 256 > 1:
                    q = cdiv(pull * spread, (target - c) ** 2 + spread)
                    if q != 0:
                        q *= 2 * m - 256
                        r = ((65535 - q) * r + q * target) / 65536.0
                tex = tile_byte(tile, fy0 + y, fx0 + x, 2)
                r = max(r + u * grain * (tex - 128) * L / 65536.0, 0.0)
            f = feature(feats[7], x, y, 2) if w9 != 0 else None
            if f is not None:
                r = ((f - 128) * w9 + 32640) * r / 32768.0
            else:
                f = feature(feats[8], x, y, 2) if w10 != 0 else None
                if f is not None:
                    r = ((f - 128) * w10 + 32640) * r / 32768.0
            f = feature(feats[0], x, y, 0)
            if f is not None:
                r = (f * m2k + 32768) * r / 32768.0
            f = feature(feats[1], x, y, 0)
            if f is not None:
                r = (f * m3k + 32768) * r / 32768.0
            bm = mask8(B, x, y)
            if bm != 0 and b1:
                gain = 256
                if dv > t2:
                    gain = cdiv(d6 * t2, dv + L) + 256 - d6
                elif dv < t:
                    gain = min(cdiv(d7 * t, c + 8 * L) + 256 - d7, 1024)
                b = min(bm, 128)
                r = (b * ((dv - t) * d5 + gain * r) + v * (128 - b) * 256) / 32768.0
            out[y, x] = clamp(r, 0.0, float(mx))
    return out


def hair_value(d, dst, A, area, wide):
    L = 257 if wide else 1
    mx = 65535 if wide else 255
    x0, y0, x1, y1 = area
    shine, bright = d[0], d[1]
    lift = fixed(bright * 255 * 0.5, 1.0) * L

    def table(i):
        tt = (i / mx - (1.0 - 0.8 * shine)) * 3.0
        u = max(0.0, min(1.0, tt * abs(tt)))
        return clamp((1.0 - u) * i + u * mx, 0.0, float(mx))

    out = np.array([[value_of(dst, x, y, wide) for x in range(dst.shape[1])] for y in range(dst.shape[0])], float)
    for y in range(y0, y1):
        for x in range(x0, x1):
            m = mask8(A, x, y)
            if m == 0:
                continue
            v = value_of(dst, x, y, wide)
            idx = min(max(v + lift, 0) * m / 256.0, float(mx))
            out[y, x] = min(v * (255 - m) / 256.0 + table(idx), float(mx))
    return out


def main():
    rd = Reader(open(sys.argv[1], "rb").read())
    out = bytearray()
    while rd.p < len(rd.d):
        op, W, H, wide, rx0, ry0, rx1, ry1, fx0, fy0 = rd.i32(10)
        d = rd.f64(25)
        ival = rd.i32(1)[0]
        b1, _ = rd.i32(2)
        dst, A, B, C, D = (read_map(rd, W, H) for _ in range(5))
        ts = rd.i32(1)[0]
        tile = np.frombuffer(rd.raw(ts * ts * 4), dtype=np.uint8).reshape(ts, ts, 4) if ts else None
        feats = []
        for _ in range(9):
            present, fw, fh, bpp, a0, a1, a2, a3, ox, oy = rd.i32(10)
            if present:
                m = np.frombuffer(rd.raw(fw * fh * bpp), dtype=np.uint8).reshape(fh, fw, bpp)
                feats.append((m, (a0, a1, a2, a3), (ox, oy)))
            else:
                feats.append(None)
        area = (max(0, rx0 - fx0), max(0, ry0 - fy0), min(W, rx1 - fx0), min(H, ry1 - fy0))
        if op == 0:
            res = skin_value(d, ival, b1, dst, A, B, C, D, tile, feats, area, (fx0, fy0), wide)
        elif op == 4:
            res = hair_value(d, dst, A, area, wide)
        else:
            raise SystemExit("tone_exact_reference.py: only the skin value and hair value passes")
        out += struct.pack("<%dd" % (W * H), *res.reshape(-1).tolist())
    open(sys.argv[2], "wb").write(bytes(out))


if __name__ == "__main__":
    main()
