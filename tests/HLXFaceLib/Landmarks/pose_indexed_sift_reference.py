#!/usr/bin/env python3
"""Reference descriptors for the pose-indexed SIFT tests, from OpenCV and
numpy alone.

Reads a JSON request on stdin:
  {"image": grey PNG path,
   "queries": [{"points": [[x, y], ...], "size": s, "bilinear": bool,
                "mirror": bool, "sqrt": bool, "mask": null or [0/1 per value]}]}
and writes a JSON list holding one list of values per query.

Maps: 3x3 Sobel gradients (cv2.Sobel), magnitude with the border pixels set
to 0, orientation bin floor((atan2(gy + 1e-10, gx + 1e-10) + pi) * 4 / pi
+ 0.5) with 8 folded onto 0, one inclusive integral image per bin
(cv2.integral without its leading zero row and column). A descriptor of the
square of side s around (x, y): 4 x 4 cells of side s / 4 from the corner
(x - s/2 - 1, y - s/2 - 1), corners clipped to [0, W - 2] x [0, H - 2],
each cell's eight box sums by the four-corner difference of the integral
images read bilinearly or at truncated corners, all divided by their total
(1 when it is 0). A mirrored map flips every integral image left-right.
"""
import json
import math
import sys

import cv2
import numpy as np


def integral_maps(grey):
    g = grey.astype(np.float64)
    gx = cv2.Sobel(g, cv2.CV_64F, 1, 0, ksize=3)
    gy = cv2.Sobel(g, cv2.CV_64F, 0, 1, ksize=3)
    mag = np.sqrt(gx * gx + gy * gy)
    mag[0, :] = 0
    mag[-1, :] = 0
    mag[:, 0] = 0
    mag[:, -1] = 0
    b = np.floor((np.arctan2(gy + 1e-10, gx + 1e-10) + math.pi) * 4.0 / math.pi + 0.5).astype(int) % 8
    maps = []
    for k in range(8):
        ch = np.where(b == k, mag, 0.0)
        maps.append(cv2.integral(ch, sdepth=cv2.CV_64F)[1:, 1:])
    return maps


def read(I, r, c, bilinear):
    if not bilinear:
        return I[int(r), int(c)]
    r0, c0 = int(math.floor(r)), int(math.floor(c))
    fr, fc = r - r0, c - c0
    r1, c1 = min(r0 + 1, I.shape[0] - 1), min(c0 + 1, I.shape[1] - 1)
    return ((1 - fr) * (1 - fc) * I[r0, c0] + (1 - fr) * fc * I[r0, c1] + fr * (1 - fc) * I[r1, c0] +
            fr * fc * I[r1, c1])


def descriptor(maps, x, y, s, bilinear):
    R, C = maps[0].shape
    d = s / 4.0
    y0, x0 = y - s / 2.0 - 1, x - s / 2.0 - 1
    vals = []
    for i in range(4):
        rl, rh = np.clip(y0 + i * d, 0, R - 2), np.clip(y0 + (i + 1) * d, 0, R - 2)
        for j in range(4):
            cl, ch = np.clip(x0 + j * d, 0, C - 2), np.clip(x0 + (j + 1) * d, 0, C - 2)
            for I in maps:
                vals.append(read(I, rh, ch, bilinear) + read(I, rl, cl, bilinear) - read(I, rh, cl, bilinear) -
                            read(I, rl, ch, bilinear))
    v = np.array(vals)
    total = v.sum()
    return v / (total if total != 0 else 1.0)


def main():
    req = json.load(sys.stdin)
    grey = cv2.imread(req["image"], cv2.IMREAD_GRAYSCALE)
    maps = integral_maps(grey)
    mirrored = [m[:, ::-1].copy() for m in maps]
    out = []
    for q in req["queries"]:
        use = mirrored if q.get("mirror") else maps
        col = np.concatenate([descriptor(use, p[0], p[1], q["size"], q["bilinear"]) for p in q["points"]])
        if q.get("mask") is not None:
            col = col[np.array(q["mask"][:len(col)], dtype=bool)]
        if q.get("sqrt"):
            col = np.where(col > 0, np.sqrt(np.maximum(col, 0)), col)
        out.append([float(v) for v in col])
    json.dump(out, sys.stdout)


if __name__ == "__main__":
    main()
