# Reference of the picture adjustments' toning step, in numpy.
# Input: int32 width, height, deep (0 8-bit, 1 16-bit), float64 grayscale,
# sepia, then the BGRA samples (uint8 or little-endian uint16).
# Output: the toned samples in the same layout.
import sys
import numpy as np

raw = open(sys.argv[1], "rb").read()
w, h, deep = np.frombuffer(raw[:12], dtype="<i4")
g, s = np.frombuffer(raw[12:28], dtype="<f8")
dtype = np.dtype("<u2") if deep else np.uint8
px = np.frombuffer(raw[28:], dtype=dtype).reshape(h, w, 4).astype(np.int64)
g = min(max(g, 0.0), 1.0)
s = min(max(s, 0.0), 1.0)
if deep:
    tones, half, top = (23130.0, 23130.0, 41120.0), 32768, 65535.0
else:
    tones, half, top = (90.0, 90.0, 160.0), 128, 255.0
t = px[..., 0] + 6 * px[..., 1] + 3 * px[..., 2]
gray = t // 10
out = px.copy()
grayf = gray.astype(np.float64)
for c in range(3):
    k = tones[c]
    low = k * grayf / (half - 1)
    high = k + (top - k) * (grayf - half) / (half - 1)
    sep = np.where(gray < half, low, high)
    mixed = (s * sep + (1.0 - s) * px[..., c]) * (1.0 - g) + grayf * g
    out[..., c] = np.trunc(mixed).astype(np.int64)
open(sys.argv[2], "wb").write(out.astype(dtype).tobytes())
