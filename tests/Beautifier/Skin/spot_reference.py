"""Reference of the skin spot marks.

Reads one case from argv[1] (little-endian): i32 width, height, wide image,
wide mask, side, threshold; the image (width x height x 4 samples, blue,
green, red, alpha), the mask (width x height, one sample). Writes the mask
after marking: a pixel of the skin (mask not 0) whose value (largest colour
channel) is at least threshold (x 257 for a 16-bit image) below the
truncated mean value of the side x side square around it (its part inside
the picture) becomes full scale.
"""
import struct
import sys

import numpy as np


def main():
    data = open(sys.argv[1], "rb").read()
    w, h, wide, wide_mask, side, threshold = struct.unpack_from("<6i", data, 0)
    at = 24
    dt = np.uint16 if wide else np.uint8
    n = w * h * 4
    img = np.frombuffer(data, dtype=dt, count=n, offset=at).reshape(h, w, 4).astype(np.int64)
    at += n * np.dtype(dt).itemsize
    mdt = np.uint16 if wide_mask else np.uint8
    mask = np.frombuffer(data, dtype=mdt, count=w * h, offset=at).reshape(h, w).copy()
    value = img[..., :3].max(axis=2)
    r = side // 2
    out = mask.copy()
    full = 65535 if wide_mask else 255
    limit = threshold * (257 if wide else 1)
    for y in range(h):
        y0, y1 = max(0, y - r), min(h, y + r + 1)
        for x in range(w):
            if mask[y, x] == 0:
                continue
            x0, x1 = max(0, x - r), min(w, x + r + 1)
            block = value[y0:y1, x0:x1]
            mean = int(block.sum()) // block.size
            if mean - int(value[y, x]) >= limit:
                out[y, x] = full
    open(sys.argv[2], "wb").write(out.tobytes())


main()
