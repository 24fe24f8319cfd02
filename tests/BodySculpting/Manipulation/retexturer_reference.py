"""Outside references of the image retexturer tests.

blend: stdin holds, little-endian, int32 width, height and bytes per sample
(1 or 2), float64 global weight, then the skin values and the brushed skin
bytes (height x width each), then the brushed, smoothed and destination
samples (height x width x 4 each). stdout gets the blended destination
samples: trunc(dst + ((brushed - dst) (1 - w) + (smoothed - dst) w) alpha)
with alpha = skin / 255 and w = max(global, (b - 128) / 127 for b >= 128 else 0);
pixels of skin 0 keep their samples.

planes: stdin holds int32 width, height and bytes per pixel (little-endian),
the original's and the brushed layer's packed bytes, then a retexturer
section (big-endian). Prints "ok" when the section's size is the layer's,
both planes inflate with zlib to numpy's clipped byte differences and are
what zlib level 9 makes of them, and a flag byte 0 ends the section;
otherwise what differs.
"""
import struct
import sys
import zlib

import numpy as np


def blend(data):
    w, h, bps = struct.unpack_from("<iii", data, 0)
    (g,) = struct.unpack_from("<d", data, 12)
    off = 20
    n = w * h
    skin = np.frombuffer(data, np.uint8, n, off).astype(np.float64)
    off += n
    bskin = np.frombuffer(data, np.uint8, n, off).astype(np.float64)
    off += n
    dt = np.dtype("<u2") if bps == 2 else np.uint8
    m = n * 4
    br = np.frombuffer(data, dt, m, off).astype(np.float64).reshape(n, 4)
    off += m * bps
    sm = np.frombuffer(data, dt, m, off).astype(np.float64).reshape(n, 4)
    off += m * bps
    d = np.frombuffer(data, dt, m, off).astype(np.float64).reshape(n, 4)
    alpha = (skin / 255.0)[:, None]
    weight = np.maximum(g, np.where(bskin >= 128, (bskin - 128) / 127.0, 0.0))[:, None]
    mixed = np.trunc(d + ((br - d) * (1.0 - weight) + (sm - d) * weight) * alpha)
    out = np.where(alpha == 0.0, d, mixed)
    sys.stdout.buffer.write(out.astype(dt).tobytes())


def planes(data):
    w, h, bpp = struct.unpack_from("<iii", data, 0)
    n = w * h * bpp
    o = np.frombuffer(data, np.uint8, n, 12).astype(np.int16)
    b = np.frombuffer(data, np.uint8, n, 12 + n).astype(np.int16)
    sec = data[12 + 2 * n:]
    sw, sh = struct.unpack_from(">ii", sec, 0)
    if (sw, sh) != (w, h):
        print("size %d x %d, expected %d x %d" % (sw, sh, w, h))
        return
    pos = 8
    expected = [np.clip(b - o, 0, 255).astype(np.uint8), np.clip(o - b, 0, 255).astype(np.uint8)]
    for name, want in zip(("plus", "minus"), expected):
        (count,) = struct.unpack_from(">i", sec, pos)
        pos += 4
        stored = sec[pos:pos + count]
        pos += count
        got = np.frombuffer(zlib.decompress(stored), np.uint8)
        if got.size != n or not np.array_equal(got, want):
            print("the %s plane differs from numpy's differences" % name)
            return
        if zlib.compress(want.tobytes(), 9) != stored:
            print("the %s plane is not zlib level 9 of the differences" % name)
            return
    if sec[pos:] != b"\x00":
        print("the section does not end with a flag byte 0")
        return
    print("ok")


if __name__ == "__main__":
    {"blend": blend, "planes": planes}[sys.argv[1]](sys.stdin.buffer.read())
