"""numpy reference of the least shading model's modeling light.

argv[1]: little-endian i32 width, height, bytes per sample of the colour
map (1: BGRA8, 2: BGRA16), value layout of the modeled map (1: value in
byte 2 of four; 2: a 16-bit value in bytes 2 and 3), bytes per sample of
the mask, band x0, y0, x1, y1 (map pixels); float64 strength, skin
brightness b; then the colour map's bytes, the modeled map's bytes (4 a
pixel) and the mask's samples.
argv[2]: the colour map's bytes afterwards: inside the band, where the mask
m (0 to 1) is not 0, each of blue, green and red times
1 + strength m (v - b) / 255 (v the modeled value, a 16-bit one / 257),
rounded half up and held to the sample range.
"""
import struct
import sys

import numpy as np

data = open(sys.argv[1], "rb").read()
w, h, bps, vlay, mbps, x0, y0, x1, y1 = struct.unpack_from("<9i", data, 0)
strength, base = struct.unpack_from("<2d", data, 36)
pos = 52
dt = np.uint8 if bps == 1 else np.dtype("<u2")
rgb = np.frombuffer(data, dtype=dt, count=w * h * 4, offset=pos).reshape(h, w, 4).astype(np.float64)
pos += w * h * 4 * bps
mod = np.frombuffer(data, dtype=np.uint8, count=w * h * 4, offset=pos).reshape(h, w, 4).astype(np.float64)
pos += w * h * 4
mdt = np.uint8 if mbps == 1 else np.dtype("<u2")
mask = np.frombuffer(data, dtype=mdt, count=w * h, offset=pos).reshape(h, w).astype(np.float64)
m = mask / (255.0 if mbps == 1 else 65535.0)
v = mod[:, :, 2] if vlay == 1 else (mod[:, :, 2] + mod[:, :, 3] * 256.0) / 257.0
gain = 1.0 + strength * m * (v - base) / 255.0
full = 255.0 if bps == 1 else 65535.0
out = rgb.copy()
sub = (slice(y0, y1), slice(x0, x1))
for c in range(3):
    changed = np.clip(np.floor(rgb[:, :, c] * gain + 0.5), 0, full)
    region = out[:, :, c]
    region[sub] = np.where(m[sub] > 0, changed[sub], rgb[:, :, c][sub])
open(sys.argv[2], "wb").write(out.astype(dt).tobytes())
