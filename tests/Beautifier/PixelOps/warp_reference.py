"""Piecewise-affine warp through OpenCV's remap.

argv[1]: i32 width, height, point count n, triangle count t; f64 source
points (2 n), f64 destination points (2 n), i32 triangles (3 t); the source
picture (4 bytes a pixel, rows as stored). Pixel (i, j) covers
[i, i + 1) x [j, j + 1). Each destination pixel whose centre lies in a
destination triangle takes the position its barycentric coordinates give in
the source triangle; cv2.remap samples it bilinearly (the map moved back half
a pixel, OpenCV's pixel centres being at integers; borders replicated).
argv[2]: the remapped picture (4 bytes a pixel); the same map sampled by an
exact bilinear interpolation in numpy, rounded to nearest (4 bytes a pixel;
OpenCV's remap weighs the neighbours in steps of 1/32 pixel, which alone
strays a few levels from exact interpolation at sharp edges); then one byte
per pixel, 1 where the pixel's centre lies a pixel or more inside the
triangles.
"""
import struct
import sys

import cv2
import numpy as np

data = open(sys.argv[1], "rb").read()
w, h, n, t = struct.unpack_from("<4i", data, 0)
p = 16
src = np.array(struct.unpack_from("<%dd" % (2 * n), data, p)).reshape(n, 2)
p += 16 * n
dst = np.array(struct.unpack_from("<%dd" % (2 * n), data, p)).reshape(n, 2)
p += 16 * n
tri = np.array(struct.unpack_from("<%di" % (3 * t), data, p)).reshape(t, 3)
p += 12 * t
img = np.frombuffer(data, dtype=np.uint8, offset=p).reshape(h, w, 4)

mapx = np.full((h, w), -1000.0, np.float32)
mapy = np.full((h, w), -1000.0, np.float32)
cover = np.zeros((h, w), np.uint8)
for a, b, c in tri:
    D = dst[[a, b, c]]
    S = src[[a, b, c]]
    x0 = max(0, int(np.floor(D[:, 0].min())))
    x1 = min(w, int(np.ceil(D[:, 0].max())) + 1)
    y0 = max(0, int(np.floor(D[:, 1].min())))
    y1 = min(h, int(np.ceil(D[:, 1].max())) + 1)
    if x1 <= x0 or y1 <= y0:
        continue
    ys, xs = np.mgrid[y0:y1, x0:x1]
    cx = xs + 0.5
    cy = ys + 0.5
    m = np.array([[D[0, 0] - D[2, 0], D[1, 0] - D[2, 0]], [D[0, 1] - D[2, 1], D[1, 1] - D[2, 1]]])
    det = np.linalg.det(m)
    if abs(det) < 1e-12:
        continue
    inv = np.linalg.inv(m)
    rx = cx - D[2, 0]
    ry = cy - D[2, 1]
    l0 = inv[0, 0] * rx + inv[0, 1] * ry
    l1 = inv[1, 0] * rx + inv[1, 1] * ry
    l2 = 1.0 - l0 - l1
    inside = (l0 >= -1e-12) & (l1 >= -1e-12) & (l2 >= -1e-12)
    sx = l0 * S[0, 0] + l1 * S[1, 0] + l2 * S[2, 0]
    sy = l0 * S[0, 1] + l1 * S[1, 1] + l2 * S[2, 1]
    mapx[y0:y1, x0:x1][inside] = (sx - 0.5)[inside]
    mapy[y0:y1, x0:x1][inside] = (sy - 0.5)[inside]
    cover[y0:y1, x0:x1][inside] = 1
out = cv2.remap(np.ascontiguousarray(img), mapx, mapy, cv2.INTER_LINEAR, borderMode=cv2.BORDER_REPLICATE)
# Exact bilinear sampling of the same map, neighbours clamped to the border.
X = mapx.astype(np.float64)
Y = mapy.astype(np.float64)
x0 = np.floor(X).astype(np.int64)
y0 = np.floor(Y).astype(np.int64)
fx = (X - x0)[..., None]
fy = (Y - y0)[..., None]
cx0 = np.clip(x0, 0, w - 1)
cx1 = np.clip(x0 + 1, 0, w - 1)
cy0 = np.clip(y0, 0, h - 1)
cy1 = np.clip(y0 + 1, 0, h - 1)
I = img.astype(np.float64)
exact = (I[cy0, cx0] * (1 - fx) * (1 - fy) + I[cy0, cx1] * fx * (1 - fy) + I[cy1, cx0] * (1 - fx) * fy +
         I[cy1, cx1] * fx * fy)
exact = np.clip(np.floor(exact + 0.5), 0, 255).astype(np.uint8)
inner = cv2.erode(cover, np.ones((3, 3), np.uint8), borderType=cv2.BORDER_CONSTANT, borderValue=0)
open(sys.argv[2], "wb").write(out.tobytes() + exact.tobytes() + inner.tobytes())
