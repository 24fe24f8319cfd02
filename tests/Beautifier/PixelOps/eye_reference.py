"""Plain-loop reference of the eye statistics and the iris search.

Reads cases from argv[1] (little-endian), writes the results to argv[2].
Written from the description of the region walk and of the two operations,
step by step, with Python integers (which never overflow) for every sum.

  case: i32 kind (0 eye statistics, 1 iris search), width, height,
        bytes_per_sample (1 or 2), n_points, x0, y0, x1, y1 (the region
        rectangle in map coordinates, kind 0), seed-free flag (unused, 0);
        f64 points[2 n_points]; per eye: i32 run0[5], run1[5]; per eye
        (kind 0): f64 centre x, y, pupil ratio, pupil ratio^2, A.x, A.y,
        B.x, B.y, det, i32 usable; kind 1: f64 size; the map's bytes
        (4 samples a pixel, row y of the map first).
  out, kind 0: per eye the 13 fields as i64 (value_sq_sum, value_sum,
        white_count, white_b, white_g, white_r, iris_b, iris_g, iris_r,
        white_weight, iris_weight, iris_value, iris_value_weight).
  out, kind 1: per eye f64 centre x, y, pupil ratio, A.x, B.y.
"""
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from eye_effects_reference import walk as effects_walk  # noqa: E402
from region_walk_reference import Reader, cdiv  # noqa: E402


def walk(pts, c0, c1, n, rect, width, height, step_divisor):
    """The region walk's visits: (x, y, w) with the quartic weight."""
    for x, y, w, *_ in effects_walk(pts, c0, c1, n, rect, width, height, 2, 1.0, step_divisor):
        yield x, y, w


def eye_statistics(pix, wide, iris, pts, runs, rect, width, height):
    mx = 65535 if wide else 255
    f = dict(value_sq_sum=0, value_sum=0, white_count=0, white_b=0, white_g=0, white_r=0, iris_b=0, iris_g=0,
             iris_r=0, white_weight=0, iris_weight=0, iris_value=0, iris_value_weight=0)
    cx, cy, ratio, ratio2, ax, ay, bx, by, det, usable = iris
    for x, y, w in walk(pts, runs[0], runs[1], 5, rect, width, height, 64):
        if w < 0.3:
            continue
        b, g, r = (int(pix[y, x, k]) for k in range(3))
        value, low = max(b, g, r), min(b, g, r)
        if usable:
            ddx = float(math.trunc(x - cx))
            ddy = float(math.trunc(y - cy))
            u = (by * ddx - bx * ddy) / det
            v = (ax * ddy - ay * ddx) / det
            q = u * u + v * v
        else:
            q = math.inf
        if q >= 0.81:
            f["value_sum"] += value
            f["value_sq_sum"] += value * value
            f["white_count"] += 1
            t = value * value // mx
            cw = (t * t // 67042305 + 1) if wide else (t * t // 765 + 1)
            f["white_b"] += b * cw
            f["white_g"] += g * cw
            f["white_r"] += r * cw
            f["white_weight"] += cw
        else:
            c = min(mx - low, 32767 if wide else 127, 3 * value)
            vw = c // (8191 if wide else 31) + 1
            f["iris_value"] += (vw * value // 257) if wide else vw * value
            f["iris_value_weight"] += vw
            if q > ratio2:
                rw = (value - low) * value // mx + 1
                f["iris_b"] += b * rw
                f["iris_g"] += g * rw
                f["iris_r"] += r * rw
                f["iris_weight"] += rw
    # finish
    k = 257 if wide else 1
    if f["iris_weight"]:
        for c in ("iris_b", "iris_g", "iris_r"):
            f[c] //= f["iris_weight"]
    if f["white_count"] > 0:
        if f["white_weight"]:
            for c in ("white_b", "white_g", "white_r"):
                f[c] //= f["white_weight"]
        mean = f["value_sum"] / f["white_count"]
        var = f["value_sq_sum"] / f["white_count"] - mean * mean
        spread = int(math.sqrt(max(0.0, var)))
        f["value_sum"] = int(int(mean) * 0.8 + 0.2 * 200.0 * k)
        f["value_sq_sum"] = int(spread * 0.8 + 0.2 * 20.0 * k)
    else:
        f["value_sum"] = 200 * k
        f["value_sq_sum"] = 20 * k
        f["white_b"] = f["white_g"] = 156 * k
        f["white_r"] = 178 * k
    f["iris_value"] = f["iris_value"] // f["iris_value_weight"] if f["iris_value_weight"] else 64
    order = ["value_sq_sum", "value_sum", "white_count", "white_b", "white_g", "white_r", "iris_b", "iris_g",
             "iris_r", "white_weight", "iris_weight", "iris_value", "iris_value_weight"]
    return [f[o] for o in order]


def iris_search(pix, wide, pts, runs, size, width, height):
    """The iris search of a box of at most 10,000 pixels (no sampling)."""
    c0, c1 = runs
    left = math.floor(pts[2 * c0[0]])
    right = math.ceil(pts[2 * c0[4]])
    low = math.floor(pts[2 * c1[2] + 1])
    high = math.ceil(pts[2 * c0[2] + 1])
    if left >= right:
        right = left + 1
    if low >= high:
        high = low + 1
    W, H = right - left, high - low
    density = max(1, 655360000 // (W * H))
    assert density > 65535, "the reference walks small boxes whole"
    cell = max(1, W // 100)
    cols, rows = W // cell, H // cell
    A = [1.9, 2.1, 1.9, 2.1, 1.9, 2.1]
    Bd = [2, 2, 2.5, 2.5, 3, 3]
    outer, pupil = [], []
    for k in range(6):
        v = A[k] * size * 0.5
        outer.append(int(v) // cell)
        pupil.append(int(v / Bd[k]) // cell)
    spread = outer[0] + outer[0] // 2
    cost = np.zeros((6, rows, cols), dtype=np.int64)
    weight = np.zeros((rows, cols), dtype=np.int64)
    jj, ii = np.meshgrid(np.arange(cols), np.arange(rows))
    for x, y, w in walk(pts, c0, c1, 5, (0, 0, width, height), width, height, 0):
        if w < 0.5:
            continue
        s = [int(pix[y, x, k]) for k in range(3)]
        if wide:
            s = [v // 257 for v in s]
        G = s[1]
        d = s[0] - s[1]
        D = (d - 5) ** 2 * 64 // 19 + (G - 209) ** 2 * 256 // 1425
        if D < 31:
            continue
        N = int((255 - int(math.exp(-D / 512) * 255)) * w)
        outside = (G - 155) ** 2 * N // 1447 + (d + 1) ** 2 * N // 222
        ring = (G - 77) ** 2 * N // 1451 + (d - 6) ** 2 * N // 385
        pup = (G - 26) ** 2 * N // 374 + (d - 1) ** 2 * N // 133
        cx, cy = cdiv(x - left, cell), cdiv(y - low, cell)
        i0, i1 = max(0, cy - spread), min(rows, cy + spread)
        j0, j1 = max(0, cx - spread), min(cols, cx + spread)
        if i0 >= i1 or j0 >= j1:
            continue
        r2 = (ii[i0:i1, j0:j1] - cy) ** 2 + (jj[i0:i1, j0:j1] - cx) ** 2
        for k in range(6):
            cost[k, i0:i1, j0:j1] += np.where(r2 > outer[k] ** 2, outside, np.where(r2 > pupil[k] ** 2, ring, pup))
        weight[i0:i1, j0:j1] += N
    T = min(cols * rows * 51, 50000)
    best, bk, bc, br = 268435455, 1, cols // 2, rows // 2
    for k in range(6):
        for i in range(rows):
            for j in range(cols):
                wt = int(weight[i, j]) % (1 << 32)
                if wt <= T:
                    continue
                c = int(cost[k, i, j]) % (1 << 32)
                score = (c * 256) // wt - ((wt * 8) % (1 << 32)) // (cols * rows)
                if score < best:
                    best, bk, bc, br = score, k, j, i
    ratio = pupil[bk] / outer[bk] if outer[bk] > 0 else 0.0
    return [bc * cell + left, br * cell + low, ratio, outer[bk] * cell, outer[bk] * cell]


def main():
    rd = Reader(open(sys.argv[1], "rb").read())
    out = bytearray()
    while rd.p < len(rd.d):
        kind, width, height, bps, n_points, x0, y0, x1, y1, _ = rd.i32(10)
        pts = rd.f64(2 * n_points)
        runs = [[rd.i32(5), rd.i32(5)] for _ in range(2)]
        irises = []
        if kind == 0:
            for _ in range(2):
                irises.append(rd.f64(9) + rd.i32(1))
        else:
            size = rd.f64(1)[0]
        raw = rd.raw(width * height * 4 * bps)
        dtype = np.uint16 if bps == 2 else np.uint8
        pix = np.frombuffer(raw, dtype=dtype).reshape(height, width, 4)
        for e in range(2):
            if kind == 0:
                out += struct.pack("<13q", *eye_statistics(pix, bps == 2, irises[e], pts, runs[e],
                                                            (x0, y0, x1, y1), width, height))
            else:
                if runs[e][0][0] == -1:
                    out += struct.pack("<5d", -1, -1, -1, -1, -1)
                else:
                    out += struct.pack("<5d", *iris_search(pix, bps == 2, pts, runs[e], size, width, height))
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
