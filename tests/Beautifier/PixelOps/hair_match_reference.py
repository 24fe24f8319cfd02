"""The hair recolouring beside scikit-image's histogram matching.

Reads argv[1] (little-endian): i32 n, then three n x 3 uint8 arrays (blue,
green, red per pixel): the original hair, the target hair, the hair as the
recolouring left it. Matches the original to the target with
skimage.exposure.match_histograms (per channel) and writes to argv[2] six
f64: per channel (blue, green, red) the CDF distance (largest gap between
the cumulative distributions over 256 levels) of the recoloured hair to the
target, then the same for scikit-image's match."""
import struct
import sys

import numpy as np
from skimage.exposure import match_histograms


def cdf(v):
    h = np.bincount(v.astype(np.int64), minlength=256)[:256].astype(np.float64)
    return np.cumsum(h) / max(1.0, h.sum())


def main():
    data = open(sys.argv[1], "rb").read()
    n = struct.unpack_from("<i", data, 0)[0]
    arrays = [np.frombuffer(data, dtype=np.uint8, count=3 * n, offset=4 + k * 3 * n).reshape(n, 3) for k in range(3)]
    original, target, ours = arrays
    matched = match_histograms(original.reshape(n, 1, 3), target.reshape(n, 1, 3), channel_axis=-1).reshape(n, 3)
    matched = np.clip(np.rint(matched), 0, 255).astype(np.uint8)
    out = []
    for result in (ours, matched):
        for c in range(3):
            out.append(float(np.max(np.abs(cdf(result[:, c]) - cdf(target[:, c])))))
    open(sys.argv[2], "wb").write(struct.pack("<6d", *out))


if __name__ == "__main__":
    main()
