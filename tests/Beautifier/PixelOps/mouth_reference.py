"""Plain-loop reference of the mouth operations (white points, lip gloss,
teeth whitening), written from their description step by step, over the
region walk of eye_effects_reference.py.

Reads cases from argv[1] (little-endian), writes to argv[2]:
  case: i32 op (0 lip white points, 1 teeth white point, 2 lip gloss,
        3 teeth whitening), width, height, bytes_per_sample, n_points,
        x0, y0, x1, y1; f64 sharpness; f64 points[2 n_points];
        i32 contour count c (2 lips or 1 mouth) and n (5 or 7), per contour
        run0[n], run1[n]; i32 records[c][4] (as they come in);
        f64 params[3] (op 2: gloss strength of lip 0, of lip 1; op 3: colour
        strength, whitening strength, tolerance); the map's bytes.
  out: ops 0, 1: the records (i32); ops 2, 3: the map's bytes.
"""
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from eye_effects_reference import Reader, ctrunc, trunc_sample, walk  # noqa: E402

GLOSS = [[255, 254, 253], [210, 190, 180], [100, 10, 0]]
TEETH = [[252, 247, 244], [252, 226, 190], [115, 58, 21]]


def white_point(pix, pts, runs, n, rect, width, height, record):
    for x, y, w, ew, d, cx, cy, hh, xa, xb, ya, yb in walk(pts, runs[0], runs[1], n, rect, width, height, 2, 1.0):
        if w < 0.3:
            continue
        b = max(1, hh // 8)
        c0, c1 = max(x - b, xa), min(x + b, xb - 1)
        r0, r1 = max(y - b, ya), min(y + b, yb - 1)
        if c0 > c1 or r0 > r1:
            continue
        box = pix[r0:r1 + 1, c0:c1 + 1, :3].astype(np.int64)
        count = box.shape[0] * box.shape[1]
        mean = [int(box[:, :, k].sum()) // count for k in range(3)]
        score = sum(mean)
        if score > record[3]:
            record[:] = mean + [score]


def whiten(pix, pts, runs, rect, width, height, sharp, cs, ws, tol, white, table, wide):
    mx = 65535 if wide else 255
    i0, i6 = runs[0][0], runs[0][6]
    L = ctrunc(math.hypot(pts[2 * i6] - pts[2 * i0], pts[2 * i6 + 1] - pts[2 * i0 + 1]))
    half = L // 2
    for x, y, w, ew, d, cx, cy, *_ in walk(pts, runs[0], runs[1], 7, rect, width, height, 2, sharp):
        px = pix[y, x]
        saved = [int(px[k]) for k in range(3)]
        c = list(saved)
        D = max(0, sum(white[k] - c[k] for k in range(3)))
        f0 = max(0.0, 1 - D / (mx * (6 * tol + 0.01))) * w
        if f0 >= 0:
            f1 = min(1.0, ws * f0)
            if f1 != 0:
                value = max(c)
                c = [trunc_sample(c[k] * (1 - f1) + value * f1, mx) for k in range(3)]
            f2 = cs * f0
            if f2 != 0:
                g = min(1.0, (0.94 + ws / 10) * white[2] / mx)
                r = ((cx - x) ** 2 + (cy - y) ** 2) / (half * half)
                nc = []
                for k in range(3):
                    col = 2 - k
                    if r < 0.7:
                        t = r / 0.7
                        v = table[0][col] * (1 - t) + table[1][col] * t
                    elif r < 1:
                        t = (r - 0.7) / 0.3
                        v = table[1][col] * (1 - t) + table[2][col] * t
                    else:
                        v = table[2][col]
                    target = trunc_sample(v, 255) * (257 if wide else 1)
                    nc.append(trunc_sample(c[k] * (1 - f2) + ctrunc(target * g) * f2, mx))
                c = nc
        if d < 1:
            c = [trunc_sample(o * (1 - d) + nw * d, mx) for o, nw in zip(saved, c)]
        for k in range(3):
            px[k] = c[k]


def main():
    rd = Reader(open(sys.argv[1], "rb").read())
    out = bytearray()
    while rd.p < len(rd.d):
        op, width, height, bps, n_points, x0, y0, x1, y1 = rd.i32(9)
        sharp = rd.f64(1)[0]
        pts = rd.f64(2 * n_points)
        count, n = rd.i32(2)
        contours = [[rd.i32(n), rd.i32(n)] for _ in range(count)]
        records = [rd.i32(4) for _ in range(count)]
        params = rd.f64(3)
        wide = bps == 2
        dtype = np.uint16 if wide else np.uint8
        pix = np.frombuffer(rd.raw(width * height * 4 * bps), dtype=dtype).reshape(height, width, 4).copy()
        rect = (x0, y0, x1, y1)
        if op == 0:
            for k in range(2):
                records[k][3] = 0
                if contours[k][0][0] != -1:
                    white_point(pix, pts, contours[k], 5, rect, width, height, records[k])
                lift = 6168 if wide else 24
                mx = 65535 if wide else 255
                for c in range(3):
                    records[k][c] = max(0, min(mx, ctrunc(0.9 * records[k][c] + lift)))
                records[k][2] = max(records[k][:3])
            for r in records:
                out += struct.pack("<4i", *r)
        elif op == 1:
            white_point(pix, pts, contours[0], 7, rect, width, height, records[0])
            out += struct.pack("<4i", *records[0])
        elif op == 2:
            for k in range(2):
                whiten(pix, pts, contours[k], rect, width, height, sharp, 0.0, params[k], 0.05, records[k], GLOSS,
                       wide)
            out += pix.tobytes()
        else:
            whiten(pix, pts, contours[0], rect, width, height, sharp, 0.8 * params[0], params[1], 0.5 * params[2],
                   records[0], TEETH, wide)
            out += pix.tobytes()
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
