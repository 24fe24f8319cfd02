"""numpy reference of the warm eyelid shade, written from its formula.

Per lid of strength s other than 0, a = trunc(255 s); over the lid
rectangle (cut to the map), with m the lid mask at (x, y) - offset (pixels
whose mask place lies outside the mask are left alone):
  h = (m a + (255 - a) 255) >> 8
  B = (B h) >> 8, G = floor(G (2 h + 255) / 768), R = (R (h + 255)) >> 9,
each held to the sample range (0 .. 255, or 0 .. 65535 at 16 bits).

Reads cases from argv[1] (little-endian), writes to argv[2]:
  i32 case count; per case: i32 wide (0 8 bits, 1 16 bits), width, height;
  f64 strength of lid 0, of lid 1; per lid: i32 mask width, mask height,
  rectangle x0, y0, x1, y1, offset x, y, then the mask's bytes (row 0
  first); then the map's pixels, blue-green-red-alpha, row 0 first.
  out: each case's map after the shade, in the same layout.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from blur_reference import CaseReader  # noqa: E402


def shade(pix, strength, mask, rect, offset):
    if strength == 0.0:
        return
    a = max(-255, min(255, int(strength * 255.0)))
    height, width = pix.shape[:2]
    full = 65535 if pix.dtype == np.uint16 else 255
    x0, y0, x1, y1 = max(0, rect[0]), max(0, rect[1]), min(width, rect[2]), min(height, rect[3])
    for y in range(y0, y1):
        for x in range(x0, x1):
            mx, my = x - offset[0], y - offset[1]
            if mx < 0 or my < 0 or my >= mask.shape[0] or mx >= mask.shape[1]:
                continue
            m = int(mask[my, mx])
            h = (m * a + (255 - a) * 255) >> 8
            b, g, r = (int(v) for v in pix[y, x, :3])
            out = [(b * h) >> 8, (g * (2 * h + 255)) // 768, (r * (h + 255)) >> 9]
            pix[y, x, :3] = [min(full, max(0, v)) for v in out]


def main():
    r = CaseReader(open(sys.argv[1], "rb").read())
    out = bytearray()
    (count,) = r.ints(1)
    for _ in range(count):
        wide, width, height = r.ints(3)
        strengths = (r.f64(), r.f64())
        lids = []
        for _lid in range(2):
            mw, mh, rx0, ry0, rx1, ry1, ox, oy = r.ints(8)
            mask = np.frombuffer(r.raw(mw * mh), np.uint8).reshape(mh, mw)
            lids.append((mask, (rx0, ry0, rx1, ry1), (ox, oy)))
        dtype = np.dtype("<u2") if wide else np.dtype(np.uint8)
        pix = np.frombuffer(r.raw(width * height * 4 * dtype.itemsize), dtype).reshape(height, width, 4).copy()
        for k in range(2):
            shade(pix, strengths[k], *lids[k])
        out += pix.tobytes()
    open(sys.argv[2], "wb").write(bytes(out))


if __name__ == "__main__":
    main()
