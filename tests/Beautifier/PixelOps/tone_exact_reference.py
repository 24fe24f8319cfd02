"""The skin value and hair value passes in real arithmetic.

Reads the cases of tone_reference.py (ops 0 and 4 only) from argv[1] and
writes, for each case, the value of every map pixel after the pass as
little-endian float64 (width x height, rows in order) to argv[2].

The passes are tone_reference.py's with exact=True: every shift of a
sample level (>> 8, >> 15, >> 16 of a product with a value) is a true
division and the shine table is read untruncated; what does not depend on
the depth stays the integer the pass computes: the strength mask, the
target pull's quotient, the levels' threshold and gains, the parameters'
fixed-point numbers and the brightness lift's 8-bit level. A 16-bit pass of
a widened map should then lie near 257 times these values, with no more
than its own fine flooring.
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from region_walk_reference import Reader  # noqa: E402
from tone_reference import clamp, hair_value, read_map, skin_value, value_of  # noqa: E402


def main():
    rd = Reader(open(sys.argv[1], "rb").read())
    out = bytearray()
    while rd.p < len(rd.d):
        op, W, H, wide, rx0, ry0, rx1, ry1, fx0, fy0 = rd.i32(10)
        d = rd.f64(25)
        ival = rd.i32(1)[0]
        b1, _ = rd.i32(2)
        dst, A, B, C, D = (read_map(rd, W, H) for _ in range(5))
        ts = rd.i32(1)[0]
        tile = np.frombuffer(rd.raw(ts * ts * 4), dtype=np.uint8).reshape(ts, ts, 4) if ts else None
        feats = []
        for _ in range(9):
            present, fw, fh, bpp, a0, a1, a2, a3, ox, oy = rd.i32(10)
            if present:
                m = np.frombuffer(rd.raw(fw * fh * bpp), dtype=np.uint8).reshape(fh, fw, bpp)
                feats.append((m, (a0, a1, a2, a3), (ox, oy)))
            else:
                feats.append(None)
        area = (max(0, rx0 - fx0), max(0, ry0 - fy0), min(W, rx1 - fx0), min(H, ry1 - fy0))
        mx = 65535.0 if wide else 255.0
        res = np.array([[value_of(dst, x, y, wide) for x in range(W)] for y in range(H)], float)

        def put(x, y, r):
            res[y, x] = clamp(r, 0.0, mx)

        if op == 0:
            skin_value(d, ival, b1, dst, A, B, C, D, tile, feats, area, (fx0, fy0), wide, put, exact=True)
        elif op == 4:
            hair_value(d, dst, A, area, wide, put, exact=True)
        else:
            raise SystemExit("tone_exact_reference.py: only the skin value and hair value passes")
        out += struct.pack("<%dd" % (W * H), *res.reshape(-1).tolist())
    open(sys.argv[2], "wb").write(bytes(out))


if __name__ == "__main__":
    main()
