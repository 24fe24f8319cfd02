"""numpy reference of the values a render's preparation hands the makeup set.

argv[1]: little-endian i32 n, then n cases of 24 float64: P[125], P[126],
P[127], the lighting section's flag (0 or 1), P[165] to P[176], P[203],
P[204], P[205], P[206], the measured sharpness, one centimetre in pixels,
the render level and the fast-relight flag (0 or 1).
argv[2]: per case 10 float64:
- the light: 0.68 P[125], 0.68 P[126], (P[127] + 1) 0.5 (5 with a fast
  relight, else 1) (the lighting flag);
- the channel gains: with V = (P[167] + 1)(1 + 0.5 P[168])(1 + 0.5 P[173])
  (1 + 0.25 P[172])(1 + 0.25 P[174]), W0 = 1 + 0.1 P[165] and
  W1 = 1 + 0.1 P[166]: V / (W0 W1), V W1, V W0 / W1;
- the lipstick coverage P[203];
- the sharpness: s = sharpness (1 + P[204])^2 0.35, at least P[204] cm / 30
  when P[204] > 0, divided by 2^level;
- the two shading amounts P[205], P[206].
"""
import struct
import sys

import numpy as np

data = open(sys.argv[1], "rb").read()
(n,) = struct.unpack_from("<i", data, 0)
c = np.frombuffer(data, dtype="<f8", count=24 * n, offset=4).reshape(n, 24)
p125, p126, p127, lighting = c[:, 0], c[:, 1], c[:, 2], c[:, 3]
P = {165 + k: c[:, 4 + k] for k in range(12)}
p203, p204, p205, p206 = c[:, 16], c[:, 17], c[:, 18], c[:, 19]
sharp, cm, level, fast = c[:, 20], c[:, 21], c[:, 22], c[:, 23]

light = np.stack([0.68 * p125, 0.68 * p126, (p127 + 1.0) * 0.5 * np.where(fast > 0, 5.0, 1.0) * lighting], axis=1)
v = (P[167] + 1.0) * (1.0 + 0.5 * P[168]) * (1.0 + 0.5 * P[173]) * (1.0 + 0.25 * P[172]) * (1.0 + 0.25 * P[174])
w0 = 1.0 + 0.1 * P[165]
w1 = 1.0 + 0.1 * P[166]
gains = np.stack([v / (w0 * w1), v * w1, v * w0 / w1], axis=1)
s = sharp * (1.0 + p204) ** 2 * 0.35
s = np.where(p204 > 0, np.maximum(s, p204 * cm / 30.0), s)
s = s / np.power(2.0, level)
out = np.concatenate([light, gains, p203[:, None], s[:, None], p205[:, None], p206[:, None]], axis=1)
open(sys.argv[2], "wb").write(out.astype("<f8").tobytes())
