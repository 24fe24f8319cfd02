"""HSV of a four-byte-per-pixel picture, by numpy and by OpenCV.

argv[1]: i32 width, height, then the pixels (4 bytes each: samples 0, 1, 2
and an unused one). The converter under test reads sample 0 as the red role,
sample 1 green and sample 2 blue, so OpenCV is given the samples as RGB.
argv[2]: per pixel, one byte each: value max(samples) and saturation
(max - min) * 255 // max (0 for max 0) by numpy, then the hue of
cv2.cvtColor(COLOR_RGB2HSV_FULL) (0..255 for the full circle) rescaled to the
252-step circle, rounded to nearest.
"""
import struct
import sys

import cv2
import numpy as np

data = open(sys.argv[1], "rb").read()
w, h = struct.unpack_from("<2i", data, 0)
px = np.frombuffer(data, dtype=np.uint8, offset=8).reshape(h, w, 4)
rgb = np.ascontiguousarray(px[:, :, :3])
mx = rgb.max(axis=2).astype(np.int64)
mn = rgb.min(axis=2).astype(np.int64)
sat = np.where(mx > 0, (mx - mn) * 255 // np.maximum(mx, 1), 0)
hue = cv2.cvtColor(rgb, cv2.COLOR_RGB2HSV_FULL)[:, :, 0].astype(np.float64)
hue252 = np.floor(hue * 252.0 / 256.0 + 0.5).astype(np.int64) % 252
out = np.stack([mx, sat, hue252], axis=2).astype(np.uint8)
open(sys.argv[2], "wb").write(out.tobytes())
