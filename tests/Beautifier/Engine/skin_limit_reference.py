"""Reference of the skin mask's lowering outside the face's template area,
written from its description: inside the lowered rectangle every sample
becomes min(sample, limit), the 8-bit limit being floor(127 T / 220) of the
warped and blurred template T, and x 257 per sample of a 16-bit mask;
outside it nothing changes.

Reads argv[1] (little-endian): i32 width, height, bytes per sample (1 or 2);
the 8-bit limit map (height x width bytes; 255 marks a pixel outside the
rectangle, since an inside limit never exceeds floor(127 * 255 / 220) = 147);
the mask (height x width samples). Writes the lowered mask's samples to
argv[2].
"""
import struct
import sys

import numpy as np


def main():
    data = open(sys.argv[1], "rb").read()
    w, h, bps = struct.unpack_from("<iii", data, 0)
    off = 12
    limit = np.frombuffer(data, np.uint8, w * h, off).reshape(h, w)
    off += w * h
    kind = np.uint8 if bps == 1 else np.dtype("<u2")
    mask = np.frombuffer(data, kind, w * h, off).reshape(h, w)
    out = mask.copy()
    scale = 1 if bps == 1 else 257
    for y in range(h):
        for x in range(w):
            lim = int(limit[y, x])
            if lim == 255:
                continue
            out[y, x] = min(int(mask[y, x]), lim * scale)
    open(sys.argv[2], "wb").write(out.astype(kind).tobytes())


if __name__ == "__main__":
    main()
