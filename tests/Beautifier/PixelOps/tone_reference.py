"""Plain-loop reference of the skin, hair and tone passes and the tan.

Reads cases from argv[1] (little-endian), writes each case's destination
after the pass to argv[2]. Written from the description of each pass, step
by step; the 16-bit forms scale sample levels by 257 and keep fixed-point
units, as the passes' own notes say.

  case: i32 op, width, height, wide, rect x0, y0, x1, y1, frame x0, y0;
        f64 d[25]; i32 i; i32 b1, b2;
        maps, each i32 bytes per pixel (0: none), then its bytes
        (width x height): dst, A, B, C, D; the tile: i32 size, bytes
        (size x size x 4); 9 features: i32 present, w, h, bpp, rect x0, y0,
        x1, y1, offset x, y, then the bytes.
  ops: 0 skin value, 1 skin saturation (d[0..9], i0, b1, b2; features 0, 1
       as M1, M2), 2 skin hue (d0 = d[0], i0, d1 = d[1], d2 = d[2],
       d3 = d[3]; features 0, 1), 3 image value (exposure d[0], contrast
       d[1], fill d[2]), 4 hair value (shine d[0], brightness d[1], mask A),
       5 hair saturation (d[0..3], mask A), 6 hair hue (amount d[0], mask
       A), 7 tan (tan d[0], darken d[1], green lift d[2]; dst a BGRA image,
       mask A of its depth).
"""
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from region_walk_reference import Reader  # noqa: E402

LIM = 1 << 20


def ctrunc(v):
    if v != v:
        return 0
    if v >= 2147483648.0:
        return 2147483647
    if v <= -2147483649.0:
        return -2147483648
    return int(math.trunc(v))


def fixed(v, scale):
    return max(-LIM, min(LIM, ctrunc(v * scale)))


def held(v):
    return max(-(1 << 26), min(1 << 26, v))


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def read_map(rd, w, h):
    bpp = rd.i32(1)[0]
    if bpp == 0:
        return None
    return np.frombuffer(rd.raw(w * h * bpp), dtype=np.uint8).reshape(h, w, bpp).copy()


def u16(px, off):
    return int(px[off]) | (int(px[off + 1]) << 8)


def value_of(m, x, y, wide):
    return u16(m[y, x], 2) if wide else int(m[y, x, 2])


def set_value(m, x, y, v, wide):
    if wide:
        m[y, x, 2] = v & 0xFF
        m[y, x, 3] = v >> 8
    else:
        m[y, x, 2] = v


def mask8(m, x, y):
    if m is None or not (0 <= y < m.shape[0] and 0 <= x < m.shape[1]):
        return 0
    if m.shape[2] == 2:
        return u16(m[y, x], 0) >> 8
    return int(m[y, x, 0])


def level(m, x, y, wide):
    if m is None:
        return 0
    if m.shape[2] == 2:
        v = u16(m[y, x], 0)
        return v if wide else v >> 8
    return int(m[y, x, 0]) * 257 if wide else int(m[y, x, 0])


def feature(f, x, y, b):
    if f is None:
        return None
    m, (rx0, ry0, rx1, ry1), (ox, oy) = f
    if not (rx0 <= x < rx1 and ry0 <= y < ry1):
        return None
    fx, fy = x - ox, y - oy
    if not (0 <= fx < m.shape[1] and 0 <= fy < m.shape[0]) or b >= m.shape[2]:
        return None
    return int(m[fy, fx, b])


def tile_byte(tile, tx, ty, b):
    w = tile.shape[1]
    return int(tile[ty % w, tx % w, b])


def hermite_table(c, e_, fs, mx):
    f32 = np.float32
    m0 = m1 = f32(1.0 - 2.0 * c)
    d = f32(1.0)
    y0, y1 = f32(0.0), f32(1.0)
    c0 = y0
    c1 = f32(m0 * d)
    c2 = f32(f32(f32(f32(f32(3.0) * y1) - f32(f32(3.0) * y0)) - f32(f32(f32(2.0) * m0) * d)) - f32(m1 * d))
    out = []
    c3 = f32(f32(f32(f32(f32(2.0) * y0) - f32(f32(2.0) * y1)) + f32(m0 * d)) + f32(m1 * d))
    for i in range(mx + 1):
        x = f32(f32(i) / f32(mx))
        t = f32((x - f32(0.0)) / d)
        y = float(f32(f32(f32(f32(f32(c3 * t) + c2) * t) + c1) * t) + c0)
        e = y * (e_ + 1.0)
        ex = 1.0 - fs / 2.0
        try:
            if e == 0.0 and ex < 0.0:
                pw = math.inf
            else:
                pw = math.pow(e, ex)
            v = (e * e + (1.0 - e) * pw) * mx
        except (ValueError, OverflowError):
            v = float("nan")
        if isinstance(v, complex):
            v = float("nan")
        out.append(clamp(ctrunc(v), 0, mx))
    return out


def level_shift(exact):
    """A shift of a product with a sample level: >> n, or in real
    arithmetic (exact) a true division by 2^n."""
    if exact:
        return lambda a, n: a / float(1 << n)
    return lambda a, n: a >> n


def cdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def skin_value(d, ival, b1, dst, A, B, C, D, tile, feats, area, frame, wide, put, exact=False):
    """The skin value pass over area; put(x, y, r) takes each pixel's result
    before its clamp. exact: every shift of a level a true division; the
    strength, the pull's quotient, the levels' threshold and gains stay
    integers (they do not depend on the depth)."""
    sh = level_shift(exact)
    L = 257 if wide else 1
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
            r = v
            if m != 0 and b1:
                k_ = 256 - 2 * m
                a = clamp(k_ + 256 - (d0 if c <= v else d1), 0, 256)
                s = clamp(k_ - (d2 if dv < c else d3), -a, 0)
                s -= d9
                a += d8
                u = 256 - a
                r = held(sh((u - s) * c + s * dv + a * v, 8))
                if pull != 0 and 2 * m - 256 > 1:
                    q = cdiv(pull * spread, (target - c) ** 2 + spread)
                    if q != 0:
                        q *= 2 * m - 256
                        r = held(sh((65535 - q) * r + q * target, 16))
                tex = tile_byte(tile, fy0 + y, fx0 + x, 2)
                r = held(r + sh(u * grain * (tex - 128) * L, 16))
                r = max(r, 0)
            f = feature(feats[7], x, y, 2) if w9 != 0 else None
            if f is not None:
                r = held(sh(((f - 128) * w9 + 32640) * r, 15))
            else:
                f = feature(feats[8], x, y, 2) if w10 != 0 else None
                if f is not None:
                    r = held(sh(((f - 128) * w10 + 32640) * r, 15))
            f = feature(feats[0], x, y, 0)
            if f is not None:
                r = held(sh((f * m2k + 32768) * r, 15))
            f = feature(feats[1], x, y, 0)
            if f is not None:
                r = held(sh((f * m3k + 32768) * r, 15))
            bm = mask8(B, x, y)
            if bm != 0 and b1:
                gain = 256
                if dv > t2:
                    gain = cdiv(d6 * t2, dv + L) + 256 - d6
                elif dv < t:
                    gain = min(cdiv(d7 * t, c + 8 * L) + 256 - d7, 1024)
                z = clamp(gain, -(1 << 24), 1 << 24) * r
                b = min(bm, 128)
                r = sh(b * ((dv - t) * d5 + z) + v * (128 - b) * 256, 15)
            put(x, y, r)


def hair_value(d, dst, A, area, wide, put, exact=False):
    """The hair value pass over area; put(x, y, v) takes each masked pixel's
    value. exact: the shifts true divisions and the shine table read
    untruncated at the real index."""
    sh = level_shift(exact)
    L = 257 if wide else 1
    mx = 65535 if wide else 255
    x0, y0, x1, y1 = area
    shine, bright = d[0], d[1]
    if shine == 0 and bright == 0:
        return

    def curve(i):
        tt = (i / mx - (1.0 - 0.8 * shine)) * 3.0
        u = max(0.0, min(1.0, tt * abs(tt)))
        return (1.0 - u) * i + u * mx

    table = None if exact else [clamp(ctrunc(curve(i)), 0, mx) for i in range(mx + 1)]
    lift = fixed(bright * 255 * 0.5, 1.0) * L
    for y in range(y0, y1):
        for x in range(x0, x1):
            m = mask8(A, x, y)
            if m == 0:
                continue
            v = value_of(dst, x, y, wide)
            q = max(v + lift, 0)
            idx = min(sh(q * m, 8), mx)
            shone = clamp(curve(idx), 0.0, float(mx)) if exact else table[idx]
            put(x, y, min(sh(v * (255 - m), 8) + shone, mx))


class Case:
    """One case of the input, read from rd: op, W, H, wide, d, ival, b1, b2,
    the maps dst, A, B, C, D, tile, feats, the area (x0, y0, x1, y1) in map
    pixels and the frame's corner (fx0, fy0)."""

    def __init__(self, rd):
        self.op, self.W, self.H, self.wide, rx0, ry0, rx1, ry1, self.fx0, self.fy0 = rd.i32(10)
        self.d = rd.f64(25)
        self.ival = rd.i32(1)[0]
        self.b1, self.b2 = rd.i32(2)
        self.dst, self.A, self.B, self.C, self.D = (read_map(rd, self.W, self.H) for _ in range(5))
        ts = rd.i32(1)[0]
        self.tile = np.frombuffer(rd.raw(ts * ts * 4), dtype=np.uint8).reshape(ts, ts, 4) if ts else None
        self.feats = []
        for _ in range(9):
            present, fw, fh, bpp, a0, a1, a2, a3, ox, oy = rd.i32(10)
            if present:
                m = np.frombuffer(rd.raw(fw * fh * bpp), dtype=np.uint8).reshape(fh, fw, bpp)
                self.feats.append((m, (a0, a1, a2, a3), (ox, oy)))
            else:
                self.feats.append(None)
        self.area = (max(0, rx0 - self.fx0), max(0, ry0 - self.fy0), min(self.W, rx1 - self.fx0),
                     min(self.H, ry1 - self.fy0))


def main():
    rd = Reader(open(sys.argv[1], "rb").read())
    out = bytearray()
    while rd.p < len(rd.d):
        cs = Case(rd)
        op, wide, d, ival, b1, b2 = cs.op, cs.wide, cs.d, cs.ival, cs.b1, cs.b2
        dst, A, B, C, D, tile, feats = cs.dst, cs.A, cs.B, cs.C, cs.D, cs.tile, cs.feats
        fx0, fy0 = cs.fx0, cs.fy0
        x0, y0, x1, y1 = cs.area
        mx = 65535 if wide else 255
        if op == 0:
            skin_value(d, ival, b1, dst, A, B, C, D, tile, feats, (x0, y0, x1, y1), (fx0, fy0), wide,
                       lambda x, y, r: set_value(dst, x, y, clamp(r, 0, mx), wide))
        elif op == 1:
            d0, d1, d2 = fixed(d[0], 256), fixed(d[1] ** 3, 256), fixed(d[2], 256)
            d3 = fixed(float(fixed(d[3], 128)) + max(0.0, d[3] - 0.8) * 2000.0, 1.0)
            grain, pull, i0 = fixed(d[4] * 256.0 + 256.0, 1.0), fixed(d[5], 255), ival
            wa = [fixed(d[6], 256), fixed(d[7], 256)]
            wb = [fixed(d[8], 256), fixed(d[9], 256)]
            for y in range(y0, y1):
                for x in range(x0, x1):
                    s = int(dst[y, x, 1])
                    sb = int(B[y, x, 1])
                    m = mask8(A, x, y)
                    e = 2 * m - 256
                    r = s
                    if b1 and m != 0:
                        if sb < s:
                            f = clamp(e + d0, 0, 256)
                        else:
                            q = min(sb - s, 32)
                            f = clamp(cdiv((d3 + m - 128) * q, 32), 0, 256)
                            f = min(f, 2 * min(m, 128))
                        tt = (sb * f + (256 - f) * s) >> 8
                        if pull * i0 != 0 and m > 128 and tt > i0:
                            tt = (tt * (65535 - e * pull) + e * i0 * pull) >> 16
                        tex = tile_byte(tile, fy0 + y, fx0 + x, 1)
                        r = tt + ((f * grain * (tex - 128)) >> 16)
                    for k in range(2):
                        if wa[k] == 0 and wb[k] == 0:
                            continue
                        f1 = feature(feats[k], x, y, 1)
                        f2 = feature(feats[k], x, y, 2)
                        if f1 is None or f2 is None:
                            continue
                        r = (r * (f1 * wa[k] + 65535)) >> 16
                        if f2 < 127:
                            r += ((127 - f2) * wb[k]) >> 8
                        break
                    r = clamp(r, -(1 << 20), 1 << 20)
                    if b2:
                        r = ((r * d2 * r) >> 16) + ((r * (d1 + 256)) >> 8)
                    dst[y, x, 1] = clamp(r, 0, 255)
        elif op == 2:
            w0, w1, w2, w3 = fixed(d[0], 255), fixed(d[1], 255), fixed(d[2], 16), fixed(d[3], 16)
            i0 = ival
            m1 = feats[0]
            for y in range(y0, y1):
                for x in range(x0, x1):
                    m = mask8(A, x, y)
                    h = int(dst[y, x, 0])
                    if m != 0:
                        e = m - 128
                        hb = int(B[y, x, 0])
                        hc = int(C[y, x, 0])
                        if e >= 0 and i0 * w1 != 0:
                            hc = ((65535 - e * w1) * hc + e * i0 * w1) >> 16
                        num = min(m, 128) * w0
                        q_ = abs(num) // 128
                        q_ = q_ if num >= 0 else -q_
                        f = min(q_ + max(e, 0), 128)
                        g = 128 - f
                        if abs(hb - hc) < 128:
                            h = (g * hc + f * hb) >> 7
                        elif hb < 127:
                            h = (g * hc + f * (hb + 256)) >> 7
                        else:
                            h = (g * (hc + 256) + f * hb) >> 7
                        h %= 256
                    f = feature(m1, x, y, 1)
                    if f is not None and x > m1[1][0] and x < m1[1][2]:
                        h = (h + ((f * w2) >> 8)) % 256
                    else:
                        f = feature(feats[1], x, y, 1)
                        if f is not None:
                            h = (h + ((f * w3) >> 8)) % 256
                    dst[y, x, 0] = h
        elif op == 3:
            if not (d[0] == 0 and d[1] == 0 and d[2] == 0):
                table = hermite_table(d[1], d[0], d[2], mx)
                for y in range(y0, y1):
                    for x in range(x0, x1):
                        set_value(dst, x, y, table[value_of(dst, x, y, wide)], wide)
        elif op == 4:
            hair_value(d, dst, A, (x0, y0, x1, y1), wide, lambda x, y, r: set_value(dst, x, y, r, wide))
        elif op == 5:
            if not all(v == 0 for v in d[:4]):
                k0, k3, k2 = fixed(d[0], 256), fixed(d[3], 256), fixed(d[2] - 0.25 * d[1], 256)
                for y in range(y0, y1):
                    for x in range(x0, x1):
                        m = mask8(A, x, y)
                        if m == 0:
                            continue
                        s = int(dst[y, x, 1])
                        v = value_of(dst, x, y, wide)
                        vv = v * v // 66049 if wide else v * v
                        k = ((s * s * k3) >> 16) + k2 - ((vv * k0) >> 16)
                        dst[y, x, 1] = clamp(((k * m + 65536) * s) >> 16, 0, 255)
        elif op == 6:
            if d[0] != 0:
                k = fixed(d[0], -10.0)
                for y in range(y0, y1):
                    for x in range(x0, x1):
                        m = mask8(A, x, y)
                        if m == 0:
                            continue
                        dst[y, x, 0] = clamp(int(dst[y, x, 0]) + ((m * k) >> 8), 0, 255)
        elif op == 7:
            tan, dark, gl = d[0], d[1], d[2]
            mxf = 65535.0 if wide else 255.0
            half = 32767.5 if wide else 127.5

            def cl(v, hi):
                return min(v, hi) if v > 0 else 0.0
            for y in range(y0, y1):
                for x in range(x0, x1):
                    m = float(u16(A[y, x], 0) if wide else A[y, x, 0])
                    if m == 0:
                        continue
                    px = dst[y, x]
                    c = [float(u16(px, 2 * k) if wide else px[k]) for k in range(3)]
                    Bc, Gc, Rc = c
                    a = min(1.0, m / half)
                    q = min(1.0, max(0.0, Gc - Bc) * max(0.0, Rc - Gc) * 16.0 / mxf / mxf)
                    g0 = min(Bc, 0.8 * Gc)
                    gt = (Gc - g0) * (gl * 0.25 + 1.0) + g0
                    f = 0.5
                    if q != 0:
                        pr = cl((Rc - gt) / (Rc - Bc), 1.0)
                        f = (1.0 - q) * 0.5 + pr * q
                    sat = max(0.0, (Rc - Bc) / (Rc + 1.0) - 0.2)
                    amt = (tan * 0.25) / (sat * 1.5 + 1.0)
                    if sat < 0.1:
                        amt *= (0.1 - sat) * 4.5 + 1.0
                    k = 1.0 - dark * 0.25
                    new = [cl((Bc - amt * Rc) * k, mxf), cl((gt - f * amt * Rc) * k, mxf), cl(Rc * k, mxf)]
                    for ch in range(3):
                        v = int(cl(new[ch] * a + c[ch] * (1.0 - a), mxf))
                        if wide:
                            px[2 * ch] = v & 0xFF
                            px[2 * ch + 1] = v >> 8
                        else:
                            px[ch] = v
        out += dst.tobytes()
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
