"""HSV of a four-byte-per-pixel picture, by numpy and by OpenCV.

argv[1]: i32 width, height, then the pixels (4 bytes each: samples 0, 1, 2
and an unused one). The converter under test reads sample 0 as the red role,
sample 1 green and sample 2 blue, so OpenCV is given the samples as RGB.
argv[2]: per pixel, one byte each: value max(samples) and saturation
(max - min) * 255 // max (0 for max 0) by numpy, then the hue of
cv2.cvtColor(COLOR_RGB2HSV_FULL) (0..255 for the full circle) rescaled to the
252-step circle, rounded to nearest. Then, per pixel, four more bytes: the
hue and saturation bytes of the converter's error-diffusing general-map
conversion written out as plain loops, for the 8-bit samples and for the
samples widened x 257 to 16 bits.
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


def trunc_div(a, b):
    """Integer division truncating toward zero, as C does."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b > 0) else -q


def diffused(samples):
    """Hue and saturation bytes: fixed-point hue (20 fraction bits) and
    saturation 2^20 d / M per pixel, each diffused along the row and down
    with 7, 3, 5, 1 sixteenths; hue wraps at 252, saturation clamps at 255."""
    rows, cols = samples.shape[:2]
    hue_out = np.zeros((rows, cols), dtype=np.int64)
    sat_out = np.zeros((rows, cols), dtype=np.int64)
    hue_err = [0] * (cols + 2)
    sat_err = [0] * (cols + 2)
    one = 1 << 20
    for y in range(rows):
        hue_row = [0] * cols
        sat_row = [0] * cols
        for x in range(cols):
            r, g, b = (int(v) for v in samples[y, x, :3])
            big, small = max(r, g, b), min(r, g, b)
            d = big - small
            if d == 0:
                continue
            if small == r:
                base, num = 3, g - b
            elif small == g:
                base, num = 5, b - r
            else:
                base, num = 1, r - g
            hue_row[x] = (base * one - trunc_div(num * one, d)) * 42
            sat_row[x] = trunc_div(d * one, big)
        hue_next = [0] * (cols + 2)
        sat_next = [0] * (cols + 2)
        carry = 0
        for x in range(cols):
            total = carry + hue_row[x] + hue_err[x + 1]
            byte = total >> 20
            if total >= 252 * one:
                byte -= 252
            hue_out[y, x] = byte
            e = total & (one - 1)
            carry = e * 7 // 16
            hue_next[x] += e * 3 // 16
            hue_next[x + 1] += e * 5 // 16
            hue_next[x + 2] += e // 16
        carry = 0
        for x in range(cols):
            total = carry + sat_row[x] + sat_err[x + 1]
            if total >= one:
                byte = 255
            elif total < 0:
                byte = 0
            else:
                byte = total >> 12
            sat_out[y, x] = byte
            e = total & 0xFFF
            carry = e * 7 // 16
            sat_next[x] += e * 3 // 16
            sat_next[x + 1] += e * 5 // 16
            sat_next[x + 2] += e // 16
        hue_err, sat_err = hue_next, sat_next
    return hue_out, sat_out


hue8, sat8 = diffused(rgb)
hue16, sat16 = diffused(rgb.astype(np.int64) * 257)
out = np.stack([mx, sat, hue252, hue8, sat8, hue16, sat16], axis=2).astype(np.uint8)
open(sys.argv[2], "wb").write(out.tobytes())
