"""Reference of the matte's guided smoothing, written from its description.

Reads one case from argv[1] (little-endian), writes the output map's bytes
to argv[2]:

  i32 width, height; guide (height x width x 4 bytes: blue, green, red,
  alpha), input (height x width, one byte), output before (the same);
  f64 sigma, sampling factor; i32 range, in_place; i32 guide rect x0, y0,
  x1, y1; input rect x0, y0, x1, y1; output offset x, y.

Maps are indexed [row, column] in the engine's map coordinates.
Arithmetic per pixel is unsigned 32-bit, divisions truncate.
"""
import math
import struct
import sys

import numpy as np

M32 = 1 << 32


def weights(s):
    s = np.float32(s)
    if s < np.float32(0.001):
        s = np.float32(0.001)
    r = int(math.ceil(float(s)))
    s2 = float(np.float32(s * s))
    w = [int(math.trunc(math.exp(-1.5 * (i - r) * (i - r) / s2) * 100000.0 / r)) for i in range(2 * r + 1)]
    return np.array(w, dtype=np.int64), r


def colour_weight(wsp, h, a, b):
    d = a.astype(np.int64) - b.astype(np.int64)
    d2 = (d * d).sum(axis=-1)
    return ((wsp * h) % M32) // (d2 + h)


def one_pass(guide, rect, inp, irect, out, off, w, r, step, h):
    gh, gw = guide.shape[:2]
    x0, y0, x1, y1 = rect
    wy0, wy1 = max(y0 - r, 0), min(y1 + r, gh)
    wx0, wx1 = max(x0, 0), min(x1, gw)
    if wy0 >= wy1 or wx0 >= wx1:
        return
    dx, dy = irect[0] - x0, irect[1] - y0
    ih, iw = inp.shape
    ys = np.arange(wy0, wy1)[:, None]
    xs = np.arange(wx0, wx1)[None, :]
    ys, xs = np.broadcast_arrays(ys, xs)
    centre = guide[ys, xs, :3]
    start = np.maximum(xs - r, 0)
    last = np.minimum(xs + r, gw - 1)
    s = np.zeros(xs.shape, np.int64)
    sc = np.zeros(xs.shape + (3,), np.int64)
    sv = np.zeros(xs.shape, np.int64)
    j = 0
    while True:
        p = start + j * step
        ok = p <= last
        if not ok.any():
            break
        pc = np.where(ok, p, xs)
        wt = colour_weight(w[pc - xs + r], h, centre, guide[ys, pc, :3]) * ok
        s += wt
        sc += wt[..., None] * guide[ys, pc, :3]
        sv += wt * inp[np.clip(ys + dy, 0, ih - 1), np.clip(pc + dx, 0, iw - 1)]
        j += 1
    zero = s == 0
    sd = np.where(zero, 1, s)
    gcol = np.where(zero[..., None], centre, sc // sd[..., None])
    vals = np.where(zero, inp[np.clip(ys + dy, 0, ih - 1), np.clip(xs + dx, 0, iw - 1)], sv // sd)

    ay0, ay1 = max(y0, wy0), min(y1, wy1)
    if ay0 >= ay1:
        return
    oy_s = np.arange(ay0, ay1)[:, None]
    ox_s = np.arange(wx0, wx1)[None, :]
    oy_s, ox_s = np.broadcast_arrays(oy_s, ox_s)
    rows = oy_s - wy0
    cols = ox_s - wx0
    c2 = gcol[rows, cols]
    start = np.maximum(oy_s - r, 0)
    last = np.minimum(oy_s + r, gh - 1)
    s = np.zeros(oy_s.shape, np.int64)
    sv = np.zeros(oy_s.shape, np.int64)
    j = 0
    while True:
        q = start + j * step
        ok = q <= last
        if not ok.any():
            break
        qc = np.where(ok, q, oy_s) - wy0
        wt = colour_weight(w[qc + wy0 - oy_s + r], h, c2, gcol[qc, cols]) * ok
        s += wt
        sv += wt * vals[qc, cols]
        j += 1
    res = np.where(s == 0, vals[rows, cols], sv // np.where(s == 0, 1, s))
    oh, ow = out.shape
    ty = oy_s - y0 + off[1]
    tx = ox_s - x0 + off[0]
    ok = (ty >= 0) & (ty < oh) & (tx >= 0) & (tx < ow)
    out[ty[ok], tx[ok]] = res[ok]


def main():
    data = open(sys.argv[1], "rb").read()
    at = 0

    def i32(n):
        nonlocal at
        v = struct.unpack_from("<%di" % n, data, at)
        at += 4 * n
        return v

    def f64(n):
        nonlocal at
        v = struct.unpack_from("<%dd" % n, data, at)
        at += 8 * n
        return v

    def arr(shape):
        nonlocal at
        n = int(np.prod(shape))
        a = np.frombuffer(data, np.uint8, n, at).reshape(shape).astype(np.int64)
        at += n
        return a

    w, h = i32(2)
    guide = arr((h, w, 4))
    inp = arr((h, w))
    out = arr((h, w))
    sigma, f = f64(2)
    rng, in_place = i32(2)
    grect = i32(4)
    irect = i32(4)
    off = i32(2)
    if in_place:
        out = inp.copy()

    c = (1 - f) * 0.3 + 0.2 * f
    sig = max(sigma, 0.001)
    d = int(math.trunc(max(1.0, math.ceil(sig) * c)))
    if d == 1:
        wt, r = weights(sig)
        one_pass(guide, grect, inp, irect, out, off, wt, r, 1, rng)
    else:
        t = np.zeros_like(out)
        a = (max(grect[0] - d, 0), max(grect[1] - d, 0), min(grect[2] + d, w), min(grect[3] + d, h))
        b = (max(irect[0] - d, 0), max(irect[1] - d, 0), min(irect[2] + d, w), min(irect[3] + d, h))
        wt, r = weights(np.float32(sig - 0.3 * d))
        one_pass(guide, a, inp, b, t, (b[0], b[1]), wt, r, d, rng)
        wt, r = weights(np.float32(d))
        step = int(math.trunc(max(1.0, c * d)))
        one_pass(guide, grect, t, irect, out, off, wt, r, step, rng)
    open(sys.argv[2], "wb").write(out.astype(np.uint8).tobytes())


main()
