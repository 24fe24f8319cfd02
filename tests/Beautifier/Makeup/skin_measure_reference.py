"""numpy measurements of the skin, for the shading model's tests.

argv[1]: little-endian i32 width, height, bytes per sample of the picture
(1 or 2), bytes per sample of the mask (1 or 2); then the picture's
samples (blue, green, red, alpha per pixel, rows in map order) and the
mask's samples.
argv[2]: float64 mean of blue, green and red over the mask weighted by the
mask's samples, in 8-bit units (16-bit samples divided by 257); i32 x0, y0,
x1, y1 of the mask's non-zero pixels (x1, y1 exclusive; all 0 without
any); then the value max(blue, green, red) of every pixel of that box, in
the picture's sample width.
"""
import struct
import sys

import numpy as np

data = open(sys.argv[1], "rb").read()
w, h, bps, mbps = struct.unpack_from("<4i", data, 0)
pos = 16
dt = np.uint8 if bps == 1 else np.dtype("<u2")
mdt = np.uint8 if mbps == 1 else np.dtype("<u2")
px = np.frombuffer(data, dtype=dt, count=w * h * 4, offset=pos).reshape(h, w, 4).astype(np.float64)
pos += w * h * 4 * bps
mask = np.frombuffer(data, dtype=mdt, count=w * h, offset=pos).reshape(h, w).astype(np.float64)
out = bytearray()
weight = mask.sum()
scale = 257.0 if bps == 2 else 1.0
for c in range(3):
    out += struct.pack("<d", float((px[:, :, c] * mask).sum() / weight / scale) if weight > 0 else 127.0)
ys, xs = np.nonzero(mask)
if len(xs):
    box = (int(xs.min()), int(ys.min()), int(xs.max()) + 1, int(ys.max()) + 1)
else:
    box = (0, 0, 0, 0)
out += struct.pack("<4i", *box)
value = px[box[1]:box[3], box[0]:box[2], :3].max(axis=2).astype(np.uint64)
out += value.astype(dt).tobytes()
open(sys.argv[2], "wb").write(bytes(out))
