"""Reference of the engine's mask smoothing on one level, written from its
description (blend -1, integer tap weights, threshold T).

Reads argv[1] (little-endian): i32 width, height, bytes per sample (1 or
2); guide (height x width x 4 samples: blue, green, red, alpha); mask
(height x width samples); f64 radius; u64 threshold. Writes the smoothed
mask's samples to argv[2]. Maps are indexed [row, column].
"""
import math
import struct
import sys

import numpy as np


def weights(x):
    x = np.float32(x)
    if x < np.float32(0.001):
        x = np.float32(0.001)
    n = int(math.ceil(float(x)))
    x2 = float(np.float32(x * x))
    w = [int(math.exp(-1.5 * (i - n) * (i - n) / x2) * (100000.0 / n / 256.0)) for i in range(2 * n + 1)]
    return np.array(w, dtype=np.int64), n


def tap(w, t, a, b):
    d = a - b
    return (w * t) // ((d * d).sum(axis=-1) + t)


def run(guide, inp, w, n, stride, t):
    h, wd = inp.shape
    g = guide[:, :, :3]
    xs = np.broadcast_to(np.arange(wd)[None, :], (h, wd))
    ys = np.broadcast_to(np.arange(h)[:, None], (h, wd))
    # Horizontal.
    s = np.zeros((h, wd), np.int64)
    sc = np.zeros((h, wd, 3), np.int64)
    sv = np.zeros((h, wd), np.int64)
    start, last = np.maximum(0, xs - n), np.minimum(wd - 1, xs + n)
    j = 0
    while True:
        p = start + j * stride
        ok = p <= last
        if not ok.any():
            break
        pc = np.where(ok, p, xs)
        k = tap(w[pc - xs + n], t, g, g[ys, pc]) * ok
        s += k
        sc += k[..., None] * g[ys, pc]
        sv += k * inp[ys, pc]
        j += 1
    z = s == 0
    sd = np.where(z, 1, s)
    col = np.where(z[..., None], g, sc // sd[..., None])
    val = np.where(z, inp, sv // sd)
    # Vertical.
    s = np.zeros((h, wd), np.int64)
    sv = np.zeros((h, wd), np.int64)
    start, last = np.maximum(0, ys - n), np.minimum(h - 1, ys + n)
    j = 0
    while True:
        q = start + j * stride
        ok = q <= last
        if not ok.any():
            break
        qc = np.where(ok, q, ys)
        k = tap(w[qc - ys + n], t, col, col[qc, xs]) * ok
        s += k
        sv += k * val[qc, xs]
        j += 1
    return np.where(s == 0, val, sv // np.where(s == 0, 1, s))


def main():
    data = open(sys.argv[1], "rb").read()
    w, h, bps = struct.unpack_from("<3i", data, 0)
    at = 12
    dt = np.uint8 if bps == 1 else np.dtype("<u2")
    guide = np.frombuffer(data, dt, h * w * 4, at).reshape(h, w, 4).astype(np.int64)
    at += h * w * 4 * bps
    mask = np.frombuffer(data, dt, h * w, at).reshape(h, w).astype(np.int64)
    at += h * w * bps
    radius, = struct.unpack_from("<d", data, at)
    t, = struct.unpack_from("<Q", data, at + 8)
    b = -1.0
    c = (1 - b) * 0.3 + 0.2 * b
    x = max(radius, 0.001)
    stride = int(max(1.0, math.ceil(x) * c))
    if stride == 1:
        wt, n = weights(x)
        out = run(guide, mask, wt, n, 1, t)
    else:
        wt, n = weights(max(np.float32(x - 0.3 * stride), np.float32(0.001)))
        tmp = run(guide, mask, wt, n, stride, t)
        wt, n = weights(max(np.float32(stride), np.float32(0.001)))
        out = run(guide, tmp, wt, n, max(1, int(0.4 * stride)), t)
    open(sys.argv[2], "wb").write(out.astype(dt).tobytes())


main()
