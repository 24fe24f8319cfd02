"""Plain-loop reference of the cross smart blur, for the tests.

Reads cases from the file named by argv[1] and writes the destinations to
argv[2]. A case, little-endian: int32 width, height, bytes per sample (1 or
2), guide samples per pixel (1 or 4), source samples per pixel (1 or 4),
region x0, y0, x1, y1; float64 radius, mix, threshold; then the guide, the
source and the destination's starting samples, row by row. The result is
the destination after a call over the region with the output placed at the
region's corner, computed the straightforward way: a scratch map of the
whole source for the two-pass case, every weight and sum modulo the
accumulator's width.
"""
import math
import struct
import sys

import numpy as np


def kernel(sigma, step):
    R = math.ceil(sigma)
    scale = 100000.0 / R
    w = [int(math.exp(-1.5 * ((i - R) * (i - R)) / (sigma * sigma)) * scale) for i in range(2 * R + 1)]
    return R, step, w


def kernel_pass(G, gch, A, S, sch, B, D, p, kern, T, mod, smod):
    R, step, weight = kern
    gh, gw = G.shape[0], G.shape[1]
    sx, sy = B[0] - A[0], B[1] - A[1]
    ex0, ex1 = max(0, A[0] - R), min(gw, A[2] + R)
    if ex1 <= ex0 or A[3] <= A[1]:
        return
    TG = {}
    TS = {}
    offsets = [j for j in range(-R, R + 1) if j % step == 0]
    for y in range(A[1], A[3]):
        for x in range(ex0, ex1):
            c = [int(G[y, x, k]) for k in range(gch)]
            W = 0
            ag = [0] * gch
            as_ = [0] * sch
            for j in offsets:
                yy = y + j
                if yy < 0 or yy >= gh:
                    continue
                g = [int(G[yy, x, k]) for k in range(gch)]
                delta = sum((g[k] - c[k]) ** 2 for k in range(gch))
                w = ((T * weight[R + j]) % mod) // ((T + delta) % mod)
                W = (W + w) % mod
                for k in range(gch):
                    ag[k] = (ag[k] + w * g[k]) % mod
                s = [int(S[yy + sy, x + sx, k]) for k in range(sch)]
                for k in range(sch):
                    as_[k] = (as_[k] + w * s[k]) % mod
            if W == 0:
                TG[(x, y)] = c
                TS[(x, y)] = [int(S[y + sy, x + sx, k]) for k in range(sch)]
            else:
                TG[(x, y)] = [(((ag[k] + W // 2) % mod) // W) % smod for k in range(gch)]
                TS[(x, y)] = [(((as_[k] + W // 2) % mod) // W) % smod for k in range(sch)]
    for y in range(A[1], A[3]):
        for x in range(A[0], A[2]):
            c = TG[(x, y)]
            W = 0
            acc = [0] * sch
            for j in offsets:
                xx = x + j
                if xx < 0 or xx >= gw:
                    continue
                g = TG[(xx, y)]
                delta = sum((g[k] - c[k]) ** 2 for k in range(gch))
                w = ((T * weight[R + j]) % mod) // ((T + delta) % mod)
                W = (W + w) % mod
                s = TS[(xx, y)]
                for k in range(sch):
                    acc[k] = (acc[k] + w * s[k]) % mod
            out = TS[(x, y)] if W == 0 else [(((acc[k] + W // 2) % mod) // W) % smod for k in range(sch)]
            for k in range(sch):
                D[p[1] + y - A[1], p[0] + x - A[0], k] = out[k]


def blur(G, gch, S, sch, D, rect, radius, mix, threshold, wide):
    mod = 2 ** 64 if wide else 2 ** 32
    smod = 65536 if wide else 256
    if wide:
        T = int((65535.0 * threshold + 255.0) * (65535.0 * threshold + 255.0))
    else:
        T = int((255.0 * threshold) * (255.0 * threshold) + 1.0)
    m = (1 - mix) * 0.3 + 0.2 * mix
    d = int(max(1.0, radius * m))
    o = (rect[0], rect[1])
    if d == 1:
        sigma = max(float(np.float32(radius)), 0.001)
        kernel_pass(G, gch, rect, S, sch, rect, D, o, kernel(sigma, 1), T, mod, smod)
        return
    h, w = S.shape[0], S.shape[1]
    grown = (max(0, rect[0] - d), max(0, rect[1] - d), min(w, rect[2] + d), min(h, rect[3] + d))
    scratch = np.zeros_like(S)
    sigma1 = max(float(np.float32(radius - 0.3 * d)), 0.001)
    kernel_pass(G, gch, grown, S, sch, grown, scratch, (grown[0], grown[1]), kernel(sigma1, d), T, mod, smod)
    step2 = int(max(1.0, m * d))
    kernel_pass(G, gch, rect, scratch, sch, rect, D, o, kernel(max(d, 0.001), step2), T, mod, smod)


def main():
    data = open(sys.argv[1], "rb").read()
    pos = 0
    out = bytearray()
    while pos < len(data):
        w, h, bps, gs, ss, x0, y0, x1, y1 = struct.unpack_from("<9i", data, pos)
        pos += 36
        radius, mix, threshold = struct.unpack_from("<3d", data, pos)
        pos += 24
        dt = np.uint8 if bps == 1 else np.dtype("<u2")
        planes = []
        for n in (gs, ss, ss):
            count = w * h * n
            a = np.frombuffer(data, dtype=dt, count=count, offset=pos).reshape(h, w, n).astype(np.int64)
            pos += count * bps
            planes.append(a)
        G, S, D = planes
        D = D.copy()
        blur(G, 1 if gs == 1 else 3, S, 1 if ss == 1 else 3, D, (x0, y0, x1, y1), radius, mix, threshold, bps == 2)
        out += D.astype(dt).tobytes()
    open(sys.argv[2], "wb").write(bytes(out))


main()
