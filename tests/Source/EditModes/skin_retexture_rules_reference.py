"""Reference for the retexture stroke's restore, dodge and burn rules, in numpy.

Input file: int32 tool (5 restore, 6 dodge, 7 burn), int32 wide, int32 w,
int32 h, float64 strength, then the old image and the original image
(w * h * 4 samples, uint8 or uint16, B G R A) and the brush (w * h uint8).
Output: the new image, then the brush as the rule leaves it.
Operations are written in the order the product evaluates them, in float64.
"""
import struct
import sys

import numpy as np


def main():
    data = open(sys.argv[1], "rb").read()
    tool, wide, w, h = struct.unpack_from("<4i", data, 0)
    (s,) = struct.unpack_from("<d", data, 16)
    dt = np.dtype("<u2") if wide else np.dtype(np.uint8)
    n = w * h * 4
    off = 24
    old = np.frombuffer(data, dtype=dt, count=n, offset=off).reshape(h, w, 4).astype(np.float64)
    off += n * dt.itemsize
    orig = np.frombuffer(data, dtype=dt, count=n, offset=off).reshape(h, w, 4).astype(np.float64)
    off += n * dt.itemsize
    b = np.frombuffer(data, dtype=np.uint8, count=w * h, offset=off).reshape(h, w).astype(np.int64)
    full = 65535.0 if wide else 255.0
    new = old.copy()
    hit = b != 0
    colour = np.zeros((h, w, 4), dtype=bool)
    colour[:, :, :3] = hit[:, :, None]
    if tool == 5:
        wgt = np.where(hit, (b * s).astype(np.int64), 0)
        b = np.where(hit, wgt, b)
        wf = wgt[:, :, None].astype(np.float64)
        res = np.trunc(wf / 255.0 * orig + (255 - wf) / 255.0 * old)
        # A sample that already is the original's is kept as it is.
        res = np.where(orig == old, old, res)
    elif tool == 6:
        bf = b[:, :, None].astype(np.float64)
        a = 0.2 * s * bf / 255
        res = np.trunc(np.clip(s * 0.2 * full * bf / 255 + (1 - a) * old, 0.0, full))
    else:
        bf = b[:, :, None].astype(np.float64)
        res = np.trunc(np.maximum(0.0, old * (1 - s * 0.08 * bf / 255)))
    new = np.where(colour, res, old)
    out = new.astype(dt).tobytes() + b.astype(np.uint8).tobytes()
    open(sys.argv[2], "wb").write(out)


main()
