"""Reference for the mask brush's dab profile and air-brush dab, in numpy.

Input file: int32 mode, then
  mode 0 (profile): float64 size, float64 softness, int32 smart. Output:
    int32 side, then side * side uint8 profile values.
  mode 1 (air dab): int32 wide, w, h, x, y, value, smart; float64 size,
    softness, opacity; original mask then current mask (w * h uint8 or
    uint16 each). Output: the mask after one air dab at (x, y).
The profile's exponentials come from Python's math module (the C library's
exp and pow) over the distinct squared distances. All little-endian.
"""
import math
import struct
import sys

import numpy as np


def profile(size, softness, smart):
    radius = max(0, int((1.2 if smart else 1.5) * size - softness / 3))
    side = 2 * radius + 1
    h = (softness / 3 + radius) / 1.5
    hh = h * h
    exponent = (2 * softness) * (2 * softness) + 1
    yy, xx = np.mgrid[0:side, 0:side]
    d2 = (xx - radius) ** 2 + (yy - radius) ** 2
    values = {}
    for d in np.unique(d2):
        v = 255 * math.exp(-2 * math.pow(float(d) / hh, exponent))
        values[int(d)] = min(255, max(0, int(v)))
    lut = np.zeros(int(d2.max()) + 1, dtype=np.int64)
    for d, v in values.items():
        lut[d] = v
    return radius, lut[d2].astype(np.uint8)


def main():
    data = open(sys.argv[1], "rb").read()
    (mode,) = struct.unpack_from("<i", data, 0)
    if mode == 0:
        size, softness, smart = struct.unpack_from("<ddi", data, 4)
        radius, prof = profile(size, softness, smart)
        out = struct.pack("<i", 2 * radius + 1) + prof.tobytes()
    else:
        wide, w, h, x, y, value, smart = struct.unpack_from("<7i", data, 4)
        size, softness, opacity = struct.unpack_from("<3d", data, 32)
        dt = np.dtype("<u2") if wide else np.uint8
        n = w * h
        off = 56
        orig = np.frombuffer(data, dtype=dt, count=n, offset=off).reshape(h, w).astype(np.int64)
        off += n * np.dtype(dt).itemsize
        mask = np.frombuffer(data, dtype=dt, count=n, offset=off).reshape(h, w).astype(np.int64)
        radius, prof = profile(size, softness, smart)
        op = int(opacity * 255)
        full = 65535 if wide else 255
        big = np.zeros((h + 2 * radius + 2, w + 2 * radius + 2), dtype=np.int64)
        # Place the profile in picture coordinates, cut to the picture.
        ys, xs = y - radius, x - radius
        canvas = np.zeros((h, w), dtype=np.int64)
        y0, y1 = max(0, ys), min(h, ys + 2 * radius + 1)
        x0, x1 = max(0, xs), min(w, xs + 2 * radius + 1)
        if y0 < y1 and x0 < x1:
            canvas[y0:y1, x0:x1] = prof[y0 - ys:y1 - ys, x0 - xs:x1 - xs]
        del big
        m = canvas * op
        if wide:
            counts = m > 0
            step = m
        else:
            counts = m > 255
            step = m >> 8
        if value != 0:
            new = np.maximum(mask, np.minimum(orig + step, full))
        else:
            new = np.minimum(mask, np.maximum(0, orig - step))
        mask = np.where(counts, new, mask)
        out = mask.astype(dt).tobytes()
    open(sys.argv[2], "wb").write(out)


main()
