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
from tone_reference import Case, clamp, hair_value, skin_value, value_of  # noqa: E402


def main():
    rd = Reader(open(sys.argv[1], "rb").read())
    out = bytearray()
    while rd.p < len(rd.d):
        cs = Case(rd)
        W, H, wide, dst = cs.W, cs.H, cs.wide, cs.dst
        mx = 65535.0 if wide else 255.0
        res = np.array([[value_of(dst, x, y, wide) for x in range(W)] for y in range(H)], float)

        def put(x, y, r):
            res[y, x] = clamp(r, 0.0, mx)

        if cs.op == 0:
            skin_value(cs.d, cs.ival, cs.b1, dst, cs.A, cs.B, cs.C, cs.D, cs.tile, cs.feats, cs.area,
                       (cs.fx0, cs.fy0), wide, put, exact=True)
        elif cs.op == 4:
            hair_value(cs.d, dst, cs.A, cs.area, wide, put, exact=True)
        else:
            raise SystemExit("tone_exact_reference.py: only the skin value and hair value passes")
        out += struct.pack("<%dd" % (W * H), *res.reshape(-1).tolist())
    open(sys.argv[2], "wb").write(bytes(out))


if __name__ == "__main__":
    main()
