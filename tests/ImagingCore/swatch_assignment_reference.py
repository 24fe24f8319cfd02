"""Reference for the swatch assignment: the red-mean weighted colour cost of
an order of swatches against a reference, and the optimum over all orders
(scipy.optimize.linear_sum_assignment).

Input file: int32 n, reference (n * 3 int16), aligned swatches (n * 3
int16), little-endian. Output: int64 cost of the aligned order, int64 optimum,
int64 the best gain any exchange of two aligned swatches would still bring.
"""
import struct
import sys

import numpy as np
from scipy.optimize import linear_sum_assignment

data = open(sys.argv[1], "rb").read()
n, = struct.unpack_from("<i", data, 0)
ref = np.frombuffer(data, "<i2", 3 * n, 4).reshape(n, 3).astype(np.int64)
got = np.frombuffer(data, "<i2", 3 * n, 4 + 6 * n).reshape(n, 3).astype(np.int64)


def cost(r, q):
    d = r[:, None, :] - q[None, :, :]
    m = (r[:, None, 2] + q[None, :, 2]) // 2
    return ((d[..., 2] ** 2 * (m + 512)) >> 8) + 4 * d[..., 1] ** 2 + ((d[..., 0] ** 2 * (767 - m)) >> 8)


table = cost(ref, got)
aligned = int(np.trace(table))
rows, cols = linear_sum_assignment(table)
optimum = int(table[rows, cols].sum())
diag = np.diag(table)
gain = diag[:, None] + diag[None, :] - table - table.T
open(sys.argv[2], "wb").write(struct.pack("<3q", aligned, optimum, int(gain.max())))
