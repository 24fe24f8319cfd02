"""Plain-loop reference of the skin engine's smart blur, for the tests.

argv[1] holds the cases, argv[2] receives the destinations. A case,
little-endian: int32 width, height, bytes per sample (1 or 2), samples per
pixel (1 or 4), channels (1 or 3), guided (0 or 1), region x0, y0, x1, y1;
float32 radius; then the source, the guide (one sample per pixel, when
guided) and the destination's starting samples, row by row. The answer is
the destination after one call over the region with the output at the
region's corner, the two-pass case through a scratch map of the whole
source.
"""
import math
import struct
import sys

import numpy as np

f32 = np.float32


def kernel(sigma, R):
    s2 = float(f32(sigma) * f32(sigma))
    scale = 100000.0 / R
    return [int(math.exp(-1.5 * ((i - R) * (i - R)) / s2) * scale) for i in range(2 * R + 1)]


def one_pass(S, ch, W, H, A, guide, D, p, R, step, weight, T, bits):
    M = (1 << bits) - 1
    ex0, ex1 = max(0, A[0] - R), min(W, A[2] + R)
    I = {}
    IG = {}
    for y in range(A[1], A[3]):
        lo, hi = max(0, y - R), min(H - 1, y + R)
        for x in range(ex0, ex1):
            c = [int(S[y, x, k]) for k in range(ch)]
            m = int(guide[y, x]) if guide is not None else None
            if m == 0:
                I[(x, y)] = c
                IG[(x, y)] = 0
                continue
            sw = 0
            sv = [0] * ch
            sg = 0
            for yy in range(lo, hi + 1):
                o = yy - y
                if o % step:
                    continue
                s = [int(S[yy, x, k]) for k in range(ch)]
                d2 = sum((s[k] - c[k]) ** 2 for k in range(ch))
                if guide is None:
                    w = T * weight[o + R] // (T + d2)
                else:
                    g = int(guide[yy, x])
                    w = ((weight[o + R] * g) >> bits) * T // (T + d2)
                    sg += g * w
                sw += w
                for k in range(ch):
                    sv[k] += s[k] * w
            if sw == 0:
                I[(x, y)] = c
                IG[(x, y)] = m
            elif guide is None:
                I[(x, y)] = [sv[k] // sw for k in range(ch)]
            else:
                I[(x, y)] = [((M - m) * c[k] + m * (sv[k] // sw)) >> bits for k in range(ch)]
                IG[(x, y)] = (((M - m) + sg // sw) * m) >> bits
    for y in range(A[1], A[3]):
        for x in range(A[0], A[2]):
            c = I[(x, y)]
            out = c
            m = int(guide[y, x]) if guide is not None else None
            if m != 0:
                lo, hi = max(0, x - R), min(W - 1, x + R)
                sw = 0
                acc = [0] * ch
                for xx in range(lo, hi + 1):
                    o = xx - x
                    if o % step:
                        continue
                    s = I[(xx, y)]
                    d2 = sum((s[k] - c[k]) ** 2 for k in range(ch))
                    if guide is None:
                        w = T * weight[o + R] // (T + d2)
                    else:
                        w = ((weight[o + R] * IG[(xx, y)]) >> bits) * T // (T + d2)
                    sw += w
                    for k in range(ch):
                        acc[k] += s[k] * w
                if sw:
                    if guide is None:
                        out = [acc[k] // sw for k in range(ch)]
                    else:
                        out = [((M - m) * c[k] + m * (acc[k] // sw)) >> bits for k in range(ch)]
            for k in range(ch):
                D[p[1] + y - A[1], p[0] + x - A[0], k] = out[k]


def threshold(tol, two, wide):
    t = float(tol)
    base = (0.6 * t * 255.0) ** 2 + 1.0 if two else (t * 255.0) ** 2 + 1.0
    if wide:
        return int(f32(f32(base) * f32(66049.0)))
    return int(base)


def smart_blur(S, ch, guide, D, A, radius, wide):
    bits = 16 if wide else 8
    H, W = S.shape[0], S.shape[1]
    radius = f32(radius)
    c = f32((1.0 - 1.0) * 0.3 + 0.2 * 1.0)
    d = int(max(f32(1.0), f32(radius * c)))
    p = (A[0], A[1])
    if d == 1:
        R = math.ceil(float(radius))
        one_pass(S, ch, W, H, A, guide, D, p, R, 1, kernel(radius, R), threshold(f32(0.2), False, wide), bits)
        return
    T = threshold(f32(0.2), True, wide)
    grown = (max(0, A[0] - d), max(0, A[1] - d), min(W, A[2] + d), min(H, A[3] + d))
    scratch = np.zeros_like(S)
    sigma1 = f32(float(radius) - 0.3 * d)
    R1 = math.ceil(float(sigma1))
    one_pass(S, ch, W, H, grown, guide, scratch, (grown[0], grown[1]), R1, d, kernel(sigma1, R1), T, bits)
    step2 = int(max(f32(1.0), f32(c * f32(d))))
    one_pass(scratch, ch, W, H, A, guide, D, p, d, step2, kernel(f32(d), d), T, bits)


def main():
    data = open(sys.argv[1], "rb").read()
    pos = 0
    out = bytearray()
    while pos < len(data):
        w, h, bps, spp, ch, guided, x0, y0, x1, y1 = struct.unpack_from("<10i", data, pos)
        pos += 40
        (radius,) = struct.unpack_from("<f", data, pos)
        pos += 4
        dt = np.uint8 if bps == 1 else np.dtype("<u2")

        def take(n):
            nonlocal pos
            a = np.frombuffer(data, dtype=dt, count=w * h * n, offset=pos).reshape(h, w, n).astype(np.int64)
            pos += w * h * n * bps
            return a

        S = take(spp)
        G = take(1)[:, :, 0] if guided else None
        D = take(spp).copy()
        smart_blur(S, ch, G, D, (x0, y0, x1, y1), radius, bps == 2)
        out += D.astype(dt).tobytes()
    open(sys.argv[2], "wb").write(bytes(out))


main()
