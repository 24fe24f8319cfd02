"""numpy reference of the skin paints' appliers, for the tests.

argv[1]: cases, little-endian: i32 mode (0 paint on a BGRA map, 1
saturation grease, 2 value grease, both on an HSV map), width, height,
bytes per sample of the map (paint: 1 or 2; grease: 1 for zpf_bgra8, 2
for zpf_bgrx8 with a 16-bit value in bytes 2 and 3), bytes per sample of
the mask, band x0, y0, x1, y1 (map pixels, x1 and y1 exclusive); float64
strength, c0, c1, c2; then the map's bytes (4 a pixel, 8 for a 16-bit paint map), the mask's
samples and the warped paint's bytes.
argv[2]: each case's map bytes afterwards. t = paint/255 * mask/full *
strength held to 0..1; paint: v + (c_k full - v) t per colour channel;
saturation grease: s - s t; value grease: v + (full - v) t; rounded half
up and held to 0..full.
"""
import struct
import sys

import numpy as np


def rnd(x, full):
    return np.clip(np.floor(x + 0.5), 0, full)


data = open(sys.argv[1], "rb").read()
pos = 0
out = bytearray()
while pos < len(data):
    mode, w, h, bps, mbps, x0, y0, x1, y1 = struct.unpack_from("<9i", data, pos)
    pos += 36
    strength, c0, c1, c2 = struct.unpack_from("<4d", data, pos)
    pos += 32
    nb = 8 if (mode == 0 and bps == 2) else 4
    m = np.frombuffer(data, dtype=np.uint8, count=w * h * nb, offset=pos).reshape(h, w, nb).copy()
    pos += w * h * nb
    mdt = np.uint8 if mbps == 1 else np.dtype("<u2")
    mask = np.frombuffer(data, dtype=mdt, count=w * h, offset=pos).reshape(h, w).astype(np.float64)
    pos += w * h * mbps
    paint = np.frombuffer(data, dtype=np.uint8, count=w * h, offset=pos).reshape(h, w).astype(np.float64)
    pos += w * h
    mfull = 255.0 if mbps == 1 else 65535.0
    t = np.clip(paint / 255.0 * (mask / mfull) * strength, 0.0, 1.0)[y0:y1, x0:x1]
    if mode == 0:
        full = 255.0 if bps == 1 else 65535.0
        if bps == 1:
            a = m.astype(np.float64)
        else:
            a = m.copy().view("<u2").reshape(h, w, 4).astype(np.float64)
        for k, c in enumerate((c0, c1, c2)):
            v = a[y0:y1, x0:x1, k]
            a[y0:y1, x0:x1, k] = np.where(t > 0, rnd(v + (min(max(c, 0.0), 1.0) * full - v) * t, full), v)
        m = a.astype(np.uint8) if bps == 1 else a.astype("<u2").view(np.uint8).reshape(h, w, 8)
    elif mode == 1:
        s = m[y0:y1, x0:x1, 1].astype(np.float64)
        m[y0:y1, x0:x1, 1] = np.where(t > 0, rnd(s - s * t, 255.0), s).astype(np.uint8)
    else:
        if bps == 1:
            v = m[y0:y1, x0:x1, 2].astype(np.float64)
            m[y0:y1, x0:x1, 2] = np.where(t > 0, rnd(v + (255.0 - v) * t, 255.0), v).astype(np.uint8)
        else:
            v16 = m[:, :, 2:4].copy().view("<u2").reshape(h, w).astype(np.float64)
            sub = v16[y0:y1, x0:x1]
            v16[y0:y1, x0:x1] = np.where(t > 0, rnd(sub + (65535.0 - sub) * t, 65535.0), sub)
            m[:, :, 2:4] = v16.astype("<u2").view(np.uint8).reshape(h, w, 2)
    out += m.tobytes()
open(sys.argv[2], "wb").write(bytes(out))
