"""numpy reference of the depth-of-field blur, for the tests.

Reads cases from the file named by argv[1] and writes the destinations to
argv[2]. A case, little-endian: int32 width, height, bytes per sample (1 or
2), samples per pixel (1 or 4), channel count (1 or 3), rectangle x0, y0,
x1, y1 (x1 <= x0 for the whole image); float64 strength; then the image,
the blur map and the destination's starting samples, row by row. The
result is the destination after the blur, computed from the written rules
with whole-array arithmetic on Python-width integers (no 32-bit product).
"""
import math
import struct
import sys

import numpy as np

UPSAMPLE = np.array([
    483, 675, 248, 675, 942, 346, 248, 346, 127,
    248, 675, 483, 346, 942, 675, 127, 346, 248,
    248, 346, 127, 675, 942, 346, 248, 675, 483,
    127, 346, 248, 346, 942, 675, 248, 675, 483], dtype=np.int64)


def halve(a):
    """The next pyramid level: each pixel the rounded-up mean of its 2 x 2
    block (fewer pixels at the right and top edges)."""
    h, w, s = a.shape
    h2, w2 = (h + 1) // 2, (w + 1) // 2
    p = np.zeros((2 * h2, 2 * w2, s), np.int64)
    p[:h, :w] = a
    c = np.zeros((2 * h2, 2 * w2), np.int64)
    c[:h, :w] = 1
    total = p[0::2, 0::2] + p[1::2, 0::2] + p[0::2, 1::2] + p[1::2, 1::2]
    n = (c[0::2, 0::2] + c[1::2, 0::2] + c[0::2, 1::2] + c[1::2, 1::2])[:, :, None]
    return (total + n - 1) // n


def no_levels(w, h):
    n = 1
    while w >= 2 and h >= 2:
        w, h = (w + 1) // 2, (h + 1) // 2
        n += 1
    return n


def level_strength(strength, k):
    f = np.float32(math.ldexp(strength, -k)) * np.float32(255.0)
    return int(float(f) * 0.9)


def attenuate(w, d, dn, q):
    return np.where(dn < d, w // ((d - dn) // q + 1), w)


def neighbourhood(img, blur, ys, xs, d, weight_of, q, C):
    """Sums of the 3 x 3 neighbourhoods of the pixels ys x xs; weight_of(dist2)
    gives the weight arrays."""
    H, W = blur.shape
    acc = np.zeros(d.shape + (C,), np.int64)
    total = np.zeros(d.shape, np.int64)
    for j in (-1, 0, 1):
        yy = np.clip(ys + j, 0, H - 1)
        for i in (-1, 0, 1):
            xx = xs + i
            valid = (xx >= 0) & (xx < W)
            xc = np.clip(xx, 0, W - 1)
            w = weight_of(j * j + i * i)
            if j != 0 or i != 0:
                w = attenuate(w, d, blur[np.ix_(yy, xc)], q)
            w = np.where(valid[None, :], w, 0)
            acc += w[:, :, None] * img[np.ix_(yy, xc)][:, :, :C]
            total += w
    return acc, total


def run_pass(img, blur, prev, prev_blur, out, R, ls, D, q, C, first):
    x0, y0, x1, y1 = R
    ys = np.arange(y0, y1)
    xs = np.arange(x0, x1)
    d = blur[np.ix_(ys, xs)]
    r = ls * d // D
    if first:
        r2 = np.maximum(r * r, 1)
        direct = np.where(r == 0, 0, 65025 // (65025 // r2 + 255))
        diagonal = np.where(r == 0, 0, 65025 // (130050 // r2 + 255))
        acc, total = neighbourhood(img, blur, ys, xs, d,
                                   lambda d2: np.full(d.shape, 255) if d2 == 0 else (direct if d2 == 1 else diagonal),
                                   q, C)
    else:
        acc = np.zeros(d.shape + (C,), np.int64)
        total = np.zeros(d.shape, np.int64)
        # Coarse part.
        ph, pw = prev_blur.shape
        use = r >= 766
        f = np.minimum(r, 828) - 765
        cy = np.minimum(ys // 2, ph - 1)
        cx = np.minimum(xs // 2, pw - 1)
        block = 9 * (2 * (xs[None, :] & 1) + (ys[:, None] & 1))
        for dc in (-1, 0, 1):
            xx = cx + dc
            valid = (xx >= 0) & (xx < pw)
            xc = np.clip(xx, 0, pw - 1)
            for dr in (-1, 0, 1):
                yy = np.clip(cy + dr, 0, ph - 1)
                w = UPSAMPLE[block + 3 * (dc + 1) + (dr + 1)]
                if C == 3:
                    w = w * f // 63
                if dc != 0 or dr != 0:
                    w = attenuate(w, d, prev_blur[np.ix_(yy, xc)], q)
                w = np.where(valid[None, :] & use, w, 0)
                acc += w[:, :, None] * prev[np.ix_(yy, xc)][:, :, :C]
                total += w
        # Fine part.
        fine = (r >= 64) & (r <= 1019)
        rs = np.where(fine, r, 64)
        g = np.minimum(np.minimum(rs - 63, 1020 - rs), 63)

        def fine_weight(d2):
            w = 65025 // (d2 * 132651000 // (rs * rs) + 255)
            if C == 3:
                w = w * g // 63
            return np.where(fine, w, 0)

        a2, t2 = neighbourhood(img, blur, ys, xs, d, fine_weight, q, C)
        acc += a2
        total += t2
    keep = img[np.ix_(ys, xs)][:, :, :C]
    res = np.where(total[:, :, None] == 0, keep, acc // np.maximum(total, 1)[:, :, None])
    out[y0:y1, x0:x1, :C] = res


def depth_of_field(img, blur, dest, strength, rect, C, D, q):
    H, W = blur.shape
    x0, y0, x1, y1 = rect
    if x1 <= x0 or y1 <= y0:
        x0, y0, x1, y1 = 0, 0, W, H
    x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, W), min(y1, H)
    if x1 <= x0 or y1 <= y0:
        return
    n = -1 if not strength > 0.5 else int(math.log(strength) / 0.6931471805599453)
    if n < 0:
        dest[y0:y1, x0:x1] = img[y0:y1, x0:x1]
        return
    last = no_levels(W, H) - 1
    if last == 0:
        n = 0
    imgs = [img.astype(np.int64)]
    blurs = [blur.astype(np.int64)[:, :, None]]
    for k in range(1, min(n, last) + 1):
        imgs.append(halve(imgs[-1]))
        blurs.append(halve(blurs[-1]))
    blurs = [b[:, :, 0] for b in blurs]
    results = {0: dest}
    for k in range(n, -1, -1):
        level = min(k, last)
        li, lb = imgs[level], blurs[level]
        lh, lw = lb.shape
        if k > last:
            R = (0, 0, lw, lh)
        else:
            m = (1 << k) - 1
            R = [x0 >> k, y0 >> k, (x1 + m) >> k, (y1 + m) >> k]
            R = [max(R[0], 0), max(R[1], 0), min(R[2], lw), min(R[3], lh)]
            if k > 0:
                R = [max(R[0] - 3, 0), max(R[1] - 3, 0), min(R[2] + 3, lw), min(R[3] + 3, lh)]
        if R[2] <= R[0] or R[3] <= R[1]:
            continue
        first = k == n
        prev = prev_blur = None
        if not first:
            pl = min(k + 1, last)
            prev = results[pl].copy()
            prev_blur = blurs[pl]
        if level not in results:
            results[level] = np.zeros(li.shape, np.int64)
        run_pass(li, lb, prev, prev_blur, results[level], R, level_strength(strength, k), D, q, C, first)


def main():
    data = open(sys.argv[1], 'rb').read()
    pos = 0
    out = bytearray()
    while pos < len(data):
        w, h, b, spp, C, x0, y0, x1, y1 = struct.unpack_from('<9i', data, pos)
        pos += 36
        (strength,) = struct.unpack_from('<d', data, pos)
        pos += 8
        dt = np.uint8 if b == 1 else np.dtype('<u2')
        n = w * h * spp
        img = np.frombuffer(data, dt, n, pos).reshape(h, w, spp).astype(np.int64)
        pos += n * b
        blur = np.frombuffer(data, dt, w * h, pos).reshape(h, w).astype(np.int64)
        pos += w * h * b
        dest = np.frombuffer(data, dt, n, pos).reshape(h, w, spp).astype(np.int64).copy()
        pos += n * b
        D, q = (255, 4) if b == 1 else (65535, 1024)
        depth_of_field(img, blur, dest, strength, (x0, y0, x1, y1), C, D, q)
        out += dest.astype(dt).tobytes()
    open(sys.argv[2], 'wb').write(bytes(out))


main()
