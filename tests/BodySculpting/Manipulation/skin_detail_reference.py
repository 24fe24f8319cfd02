"""Reference of the skin fine detail's texture add, for the tests.

argv[1] holds the cases, argv[2] receives the maps after the add. A case,
little-endian: int32 tile width TW, tile height TH; float64 tile, layer by
layer (red, green, blue), row by row; int32 map width, map height, bytes per
sample (1 or 2), rectangle x0, y0, x1, y1 (right and bottom exclusive),
has-mask (0 or 1), offset x, offset y; the map's BGRA samples row by row;
then, with a mask, its bytes (one per pixel of the map). The texture at map
pixel (x, y) is tile[(y + offset y) mod TH][(x + offset x) mod TW], the
remainder taken non-negative; it is scaled by the brightness
(b + g + r) / 600 clamped to 0.1 .. 1 (8 bits) or 2.56 .. 256 (16 bits),
added, clamped to the sample range and truncated; alpha is kept.
"""
import struct
import sys

import numpy as np


def main():
    data = open(sys.argv[1], "rb").read()
    pos = 0
    out = bytearray()
    while pos < len(data):
        tw, th = struct.unpack_from("<ii", data, pos)
        pos += 8
        tile = np.frombuffer(data, "<f8", 3 * tw * th, pos).reshape(3, th, tw)
        pos += 8 * 3 * tw * th
        w, h, nb, x0, y0, x1, y1, has_mask, ox, oy = struct.unpack_from("<10i", data, pos)
        pos += 40
        dt = np.dtype("<u1") if nb == 1 else np.dtype("<u2")
        img = np.frombuffer(data, dt, w * h * 4, pos).reshape(h, w, 4).astype(np.float64)
        pos += w * h * 4 * nb
        mask = None
        if has_mask:
            mask = np.frombuffer(data, "<u1", w * h, pos).reshape(h, w)
            pos += w * h
        lo, hi, top = (0.1, 1.0, 255.0) if nb == 1 else (2.56, 256.0, 65535.0)
        res = img.copy()
        ys, xs = np.mgrid[y0:y1, x0:x1]
        t = np.mod(ys + oy, th)
        u = np.mod(xs + ox, tw)
        px = img[y0:y1, x0:x1, :]
        v = np.clip((px[..., 0] + px[..., 1] + px[..., 2]) / 600.0, lo, hi)
        new = px.copy()
        for sample, layer in ((0, 2), (1, 1), (2, 0)):
            new[..., sample] = np.trunc(np.clip(px[..., sample] + v * tile[layer][t, u], 0.0, top))
        if mask is not None:
            keep = mask[y0:y1, x0:x1] != 255
            new[keep] = px[keep]
        res[y0:y1, x0:x1, :] = new
        out += res.astype(dt).tobytes()
    open(sys.argv[2], "wb").write(bytes(out))


main()
