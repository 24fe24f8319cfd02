"""Reference for the skin brush's stroke rules, in numpy.

Input file: int32 tool, int32 n, then n brushed bytes v and n brush bytes b.
Output: the n brushed bytes after the stroke of that tool:
  1 add skin:       b != 0: max(v, (b + 64) mod 256)
  2 remove skin:    b != 0: min(v, 64 - b), never below 0
  3 smooth skin:    b != 0: min(255, v + b) when v > 126, else b + 127 (at most 255)
  4 remove blemish: b >= 128 and v <= 126: 127
  5 restore:        b != 0: max(0, v - b // 2)
  6, 7 dodge, burn: b != 0: max(v, min(127, 64 + b))
"""
import struct
import sys

import numpy as np


def main():
    data = open(sys.argv[1], "rb").read()
    tool, n = struct.unpack_from("<ii", data, 0)
    v = np.frombuffer(data, dtype=np.uint8, count=n, offset=8).astype(np.int64)
    b = np.frombuffer(data, dtype=np.uint8, count=n, offset=8 + n).astype(np.int64)
    hit = b != 0
    if tool == 1:
        out = np.where(hit, np.maximum(v, (b + 64) % 256), v)
    elif tool == 2:
        out = np.where(hit, np.minimum(v, np.maximum(0, 64 - b)), v)
    elif tool == 3:
        out = np.where(hit, np.where(v > 126, np.minimum(255, v + b), np.minimum(255, b + 127)), v)
    elif tool == 4:
        out = np.where((b >= 128) & (v <= 126), 127, v)
    elif tool == 5:
        out = np.where(hit, np.maximum(0, v - b // 2), v)
    elif tool in (6, 7):
        out = np.where(hit, np.maximum(v, np.minimum(127, 64 + b)), v)
    else:
        out = v
    open(sys.argv[2], "wb").write(out.astype(np.uint8).tobytes())


main()
