#!/usr/bin/env python3
"""The gradient layer's painting rule in numpy, for the layer's tests.

Arguments: W H BYTES OPACITY R0 G0 B0 R1 G1 B1 P0X P0Y P1X P1Y X0 Y0 X1 Y1 WI HI
(colours as float32 values, positions normalised, the canvas rectangle
x0 y0 x1 y1 with y upwards, the photograph's size WI x HI). Standard input:
the destination's samples as hex (blue, green, red, alpha per pixel, row 0
the bottom row, little-endian 16-bit samples for BYTES 2). Standard output:
the painted samples in the same form.

Per pixel (column i, row j from the bottom): s = s00 + (i + 0.5) dc +
(j + 0.5) dr with s(p) = ((p - p0).(p1 - p0)) / |p1 - p0|^2 at the
rectangle's normalised corners; s <= 0 colour 0, s >= 1 colour 1, else
q(c0 + (c1 - c0) s), q(v) = ceil(v M - 0.5) clamped to 0..M. Positions with
|p1 - p0|^2 < 1e-6: rows j >= t = ceil(H (p0.y - v_min) / dv - 0.5) colour 0,
the rows below colour 1. Writing with o = q(opacity): o = M gives the colour
opaque; otherwise (old (M - o) + c o) >> k and alpha
M - floor((M - alpha)(M - o) / M).
"""
import math
import sys

import numpy as np


def q(v, M):
    if not v > 0.0:
        return 0
    if v >= 1.0:
        return M
    return int(math.ceil(v * M - 0.5))


def main():
    a = sys.argv[1:]
    W, H, nbytes = int(a[0]), int(a[1]), int(a[2])
    opacity = float(a[3])
    c0 = [float(np.float32(a[4 + k])) for k in range(3)]   # red, green, blue
    c1 = [float(np.float32(a[7 + k])) for k in range(3)]
    p0 = (float(a[10]), float(a[11]))
    p1 = (float(a[12]), float(a[13]))
    x0, y0, x1, y1 = (float(v) for v in a[14:18])
    Wi, Hi = int(a[18]), int(a[19])
    M, k = (65535, 16) if nbytes == 2 else (255, 8)
    dtype = np.dtype("<u2") if nbytes == 2 else np.uint8
    raw = bytes.fromhex(sys.stdin.read().strip())
    px = np.frombuffer(raw, dtype=dtype).astype(np.int64).reshape(H, W, 4).copy()

    if Wi != 0 and Hi != 0:
        u_min, du = x0 / Wi, (x1 - x0) / Wi
        v_min, dv = y0 / Hi, (y1 - y0) / Hi
    else:
        u_min, du, v_min, dv = 0.0, 1.0, 0.0, 1.0
    o = q(opacity, M)
    # Blue, green, red order of the stored samples.
    q0 = [q(c0[2], M), q(c0[1], M), q(c0[0], M)]
    q1 = [q(c1[2], M), q(c1[1], M), q(c1[0], M)]
    dx, dy = p1[0] - p0[0], p1[1] - p0[1]
    d2 = dx * dx + dy * dy

    colours = np.zeros((H, W, 3), dtype=np.int64)
    if d2 < 1e-6:
        t = math.ceil(H * (p0[1] - v_min) / dv - 0.5)
        for j in range(H):
            colours[j, :, :] = q0 if j >= t else q1
    else:
        def s_of(u, v):
            return ((u - p0[0]) * dx + (v - p0[1]) * dy) / d2
        s00 = s_of(u_min, v_min)
        s10 = s_of(u_min + du, v_min)
        s01 = s_of(u_min, v_min + dv)
        dc = (s10 - s00) / W
        dr = (s01 - s00) / H
        b0 = [c0[2], c0[1], c0[0]]
        b1 = [c1[2], c1[1], c1[0]]
        for j in range(H):
            for i in range(W):
                s = s00 + (i + 0.5) * dc + (j + 0.5) * dr
                if s <= 0.0:
                    colours[j, i, :] = q0
                elif s >= 1.0:
                    colours[j, i, :] = q1
                else:
                    colours[j, i, :] = [q(b0[ch] + (b1[ch] - b0[ch]) * s, M) for ch in range(3)]

    if o == M:
        px[:, :, 0:3] = colours
        px[:, :, 3] = M
    else:
        px[:, :, 0:3] = (px[:, :, 0:3] * (M - o) + colours * o) >> k
        px[:, :, 3] = M - ((M - px[:, :, 3]) * (M - o)) // M
    sys.stdout.write(px.astype(dtype).tobytes().hex())


if __name__ == "__main__":
    main()
