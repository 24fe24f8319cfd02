"""Plain-loop reference of the eye effects.

Reads cases from argv[1] (little-endian), writes each case's map after the
effect to argv[2]. Written from the description of the colour and value
drivers and of each effect, step by step.

  case: i32 op, width, height, bytes_per_sample (1 or 2), n_points, n,
        x0, y0, x1, y1 (the region in map coordinates); f64 sharpness;
        f64 points[2 n_points]; per eye i32 run0[n], run1[n]; per eye f64
        iris centre x, y, pupil ratio, pupil ratio^2, A.x, A.y, B.x, B.y,
        det, spare x, spare y, i32 usable; per eye f64 params[8];
        i32 image count, per image i32 w, h and its BGRA8 bytes;
        i32 mask bytes per sample (0: none) and its bytes (one sample a
        pixel); the map's bytes (4 samples a pixel; for op 6, an HSV map:
        hue, saturation bytes and an 8-bit value byte (bps 1) or a 16-bit
        value in bytes 2-3 (bps 2)).
  ops: 0 whitening (params colour strength, whitening, edge depth,
       tolerance, record mean, record spread), 1 red eye, 2 catch light
       (strength, shift x, shift y, rect x0, y0, x1, y1; image 0), 3 lens
       (strength, rect x0, y0, x1, y1; image e), 4 brow pencil (opacity,
       red, green, blue), 5 iris colour (position, saturation, strength),
       6 pupil and iris value pass (darkening, highlight cut, brightening,
       iris value measure).
"""
import math
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# The sample truncations, C division and the little-endian reader of the
# region walk's own reference.
from region_walk_reference import Reader, cdiv, trunc_blend, trunc_sample  # noqa: E402,F401


def ctrunc(v):
    """C's (int) of a finite double."""
    return int(math.trunc(v))


def walk(pts, c0, c1, n, rect, width, height, profile, sharp, step_divisor=0):
    """Visits of the region walk: (x, y, w, end_weight, d, cx, cy,
    half_height, xa, xb, ya, yb)."""
    if c0[0] == -1:
        return
    A = [[0, 0] for _ in range(21)]
    B = [[0, 0] for _ in range(21)]
    sx = sy = 0
    for m in range(n):
        A[m] = [ctrunc(pts[2 * c0[m]]), ctrunc(pts[2 * c0[m] + 1])]
        B[m] = [ctrunc(pts[2 * c1[m]]), ctrunc(pts[2 * c1[m] + 1])]
        sx += A[m][0] + B[m][0]
        sy += A[m][1] + B[m][1]
    cx, cy = cdiv(sx, 2 * n), cdiv(sy, 2 * n)
    hh = max(1, cdiv(A[n // 2][1] - B[n // 2][1], 2))
    dx = A[n - 1][0] - A[0][0]
    dy = A[n - 1][1] - A[0][1]
    if (abs(dy) < abs(dx) and A[0][0] > A[n - 1][0]) or (abs(dy) >= abs(dx) and A[n - 1][1] < A[0][1]):
        A[:n] = A[:n][::-1]
        B[:n] = B[:n][::-1]
    xs, ys = A[0]
    xe, ye = A[n - 1]
    x0, x1 = sorted((rect[0], rect[2]))
    y0, y1 = sorted((rect[1], rect[3]))
    x0, y0 = max(x0, 0), max(y0, 0)
    x1, y1 = min(x1, width), min(y1, height)
    if step_divisor == 0:
        step = 1
    else:
        step = max(1, cdiv(int(math.trunc(math.sqrt((ys - ye) ** 2 + (xs - xe) ** 2))), step_divisor))
    horizontal = abs(xe - xs) > abs(ye - ys)
    a_ax = 0 if horizontal else 1
    b_ax = 1 - a_ax
    lim = (x0, x1) if horizontal else (y0, y1)
    cross = (y0, y1) if horizontal else (x0, x1)
    s_start = (xs, ys)[a_ax]
    s_end = (xe, ye)[a_ax]
    first = max(lim[0], s_start)
    last = min(lim[1], s_end)
    if horizontal:
        xa, xb, ya, yb = first, last, y0, y1
    else:
        xa, xb, ya, yb = x0, x1, first, last
    i = j = 0
    pos = first
    while pos < last:
        while i < n - 1 and A[i + 1][a_ax] < pos:
            i += 1
        while j < n - 1 and B[j + 1][a_ax] < pos:
            j += 1
        t = (pos - A[i][a_ax]) / (A[i + 1][a_ax] + 0.001 - A[i][a_ax])
        ya_ = trunc_blend((1 - t) * A[i][b_ax] + t * A[i + 1][b_ax])
        t = (pos - B[j][a_ax]) / (B[j + 1][a_ax] + 0.001 - B[j][a_ax])
        yb_ = trunc_blend((1 - t) * B[j][b_ax] + t * B[j + 1][b_ax])
        lo, hi = min(ya_, yb_), max(ya_, yb_)
        r0, r1 = max(cross[0], lo), min(cross[1], hi)
        u = 2.0 * (pos - cdiv(s_end + s_start, 2)) / (s_end - s_start)
        ew = 1.0 - u * u * u * u
        end_d = min(pos - s_start, s_end - pos) / sharp
        mid = (hi + lo) / 2.0
        span = max(hi - lo, 1)
        for r in range(r0, r1, step):
            v = 2.0 * (r - mid) / span
            w = v if profile == 1 else (1.0 - v * v * v * v) * ew
            edge_d = min(r - lo, hi - r) / sharp
            x, y = (pos, r) if horizontal else (r, pos)
            yield x, y, w, ew, min(edge_d, end_d), cx, cy, hh, xa, xb, ya, yb
        pos += step


def q_of(iris, dx, dy):
    cx, cy, ratio, ratio2, ax, ay, bx, by, det, spx, spy, usable = iris
    u = (by * dx - bx * dy) / det
    v = (ax * dy - ay * dx) / det
    return u * u + v * v


def in_iris(iris, x, y):
    cx, cy, ratio, ratio2 = iris[:4]
    if not iris[11]:
        return 0.0
    r2 = q_of(iris, x - cx, y - cy)
    w = 1.0
    if r2 > 1.0:
        w = 1.0 - 10.0 * (math.sqrt(r2) - 1.0)
    elif r2 < ratio2:
        w = 1.0 - 10.0 * (ratio - math.sqrt(r2))
    return max(0.0, min(1.0, w))


def target_colour(p, s, mx):
    if p < 0.25:
        t = 4 * p
        h, b = 0.33333 * t + 0.66667, 0.2 * t
    elif p < 0.75:
        t = 2 * (p - 0.25)
        h, b = 0.15 * t, 0.2 + 0.3 * (2 * t if t <= 0.5 else 2 - 2 * t)
    else:
        h, b = 0.15 + 0.1833 * 4 * (p - 0.75), 0.2
    c = b + 0.5 * s
    if h >= 1:
        h -= 1
    i = math.floor(6 * h)
    f = 6 * h - i
    a1, a2, a3 = 1 - c, 1 - c * f, 1 - c * (1 - f)
    rgb = {0: (1, a3, a1), 1: (a2, 1, a1), 2: (a1, 1, a3), 3: (a1, a2, 1), 4: (a3, a1, 1), 5: (1, a1, a2)}.get(
        i, (0, 0, 0))
    return [max(0, min(mx, ctrunc(math.ceil(rgb[2 - k] * mx - 0.5)))) for k in range(3)]


def clampw(v, mx):
    return max(0, min(mx, v))


def main():
    rd = Reader(open(sys.argv[1], "rb").read())
    out = bytearray()
    while rd.p < len(rd.d):
        op, width, height, bps, n_points, n, x0, y0, x1, y1 = rd.i32(10)
        sharp = rd.f64(1)[0]
        pts = rd.f64(2 * n_points)
        runs = [[rd.i32(n), rd.i32(n)] for _ in range(2)]
        irises = [rd.f64(11) + rd.i32(1) for _ in range(2)]
        params = [rd.f64(8) for _ in range(2)]
        images = []
        for _ in range(rd.i32(1)[0]):
            iw, ih = rd.i32(2)
            images.append(np.frombuffer(rd.raw(iw * ih * 4), dtype=np.uint8).reshape(ih, iw, 4))
        mask_bps = rd.i32(1)[0]
        mask = None
        if mask_bps:
            mask = np.frombuffer(rd.raw(width * height * mask_bps),
                                 dtype=np.uint16 if mask_bps == 2 else np.uint8).reshape(height, width)
        dtype = np.uint16 if bps == 2 else np.uint8
        wide = bps == 2
        mx = 65535 if wide else 255
        if op == 6:
            pix = np.frombuffer(rd.raw(width * height * 4), dtype=np.uint8).reshape(height, width, 4).copy()
        else:
            pix = np.frombuffer(rd.raw(width * height * 4 * bps), dtype=dtype).reshape(height, width, 4).copy()

        def mask_factor(x, y):
            if mask is None:
                return 1.0
            return (mx - int(mask[y, x])) / mx

        for e in range(2):
            c0, c1 = runs[e]
            if c0[0] == -1:
                continue
            iris = irises[e]
            P = params[e]
            profile = 2
            if op == 0:
                profile = 1
                cs, ws, edge, tol, mean, spread = P[:6]
                L = ctrunc(math.hypot(pts[2 * c0[4]] - pts[2 * c0[0]], pts[2 * c0[4] + 1] - pts[2 * c0[0] + 1]))
                T = max(0, min(mx, ctrunc(mean + 2 * spread)))
                scale = ws / 3 + 0.94
                Sc = scale * (mean + 2 * spread) / 255
                Se = scale * (mean - 2 * edge * spread) / 255
                use_iris = iris[11]
            elif op in (1, 5, 6) and not iris[11]:
                continue
            elif op == 2:
                st, shx, shy, rx0, ry0, rx1, ry1 = P[:7]
                rx0, ry0 = int(rx0), int(ry0)
                rx0 += ctrunc((int(P[5]) - int(P[3])) * shx)
                ry0 += ctrunc((int(P[6]) - int(P[4])) * shy)
                alpha = ctrunc(max(0.0, min(1.0, st)) * mx)
                img = images[0]
            elif op == 3:
                st, rx0, ry0 = P[0], int(P[1]), int(P[2])
                alpha = ctrunc(max(0.0, min(1.0, st)) * mx)
                img = images[e]
            elif op == 4:
                opac = max(0.0, min(1.0, P[0]))
                A_ = ctrunc(opac * 256)
                paint = [ctrunc(max(0.0, min(1.0, P[3 - k])) * opac * 256 * mx) for k in range(3)]  # B, G, R
            if op == 5:
                if not (P[2] > 0):
                    continue
                colour = target_colour(P[0], P[1], mx)
                strength = P[2]
            if op == 6:
                dark, cut, bright, measure = P[:4]
                if bright > 0:
                    k = max(0.5, min(0.6, 1.25 * measure)) / measure
                    k = max(1.1, min(3.8, k))
                    gain = 1 - bright + k * bright
                else:
                    gain = 1 + bright / 3
                thr = ctrunc(mx - cut * mx)
                if dark == 0 and thr == mx and gain in (0.0, 1.0):
                    continue
            for x, y, w, ew, d, cx, cy, *_ in walk(pts, c0, c1, n, (x0, y0, x1, y1), width, height, profile, sharp):
                px = pix[y, x]
                if op == 6:
                    saved = [int(px[2]) | (int(px[3]) << 8)] if wide else [int(px[2])]
                else:
                    saved = [int(px[k]) for k in range(3)]
                c = list(saved)
                if op == 0:
                    D = max(0, 3 * T - sum(c))
                    sc, se = Sc, Se
                    skip = False
                    if use_iris:
                        q = q_of(iris, float(math.trunc(x - iris[0])), float(math.trunc(y - iris[1])))
                        if q < 1:
                            skip = True
                        else:
                            a = abs(w)
                            if w >= 0:
                                k = a ** 4
                                sc *= 1 - a ** 8
                                se *= 1 - a ** 8
                            else:
                                k = a ** 16
                            g = (1 - k) * ew
                            if q < 1.3:
                                g *= (q - 1) * 3.3
                    else:
                        g = w
                    if not skip:
                        f0 = max(0.0, 1 - D / (mx * (6 * tol + 0.01))) * g
                        if f0 >= 0:
                            mk = mask_factor(x, y)
                            f1 = min(1.0, ws * f0) * mk
                            if f1 != 0:
                                value = max(c)
                                c = [trunc_sample(c[k] * (1 - f1) + value * f1, mx) for k in range(3)]
                            f2 = cs * f0 * mk
                            half = cdiv(L, 2)
                            if f2 != 0 and half != 0:
                                r = ((cx - x) ** 2 + (cy - y) ** 2) / (half * half)
                                if r <= 1:
                                    grad = [[255, 254, 253], [240, 220, 210], [120, 50, 30]]
                                    nc = []
                                    for k in range(3):
                                        col = 2 - k
                                        if r < 0.7:
                                            t = r / 0.7
                                            tg = sc * grad[0][col] * (1 - t) + se * grad[1][col] * t
                                        else:
                                            t = (r - 0.7) / 0.3
                                            tg = se * grad[1][col] * (1 - t) + se * grad[2][col] * t
                                        nc.append(trunc_sample(c[k] * (1 - f2) + min(mx, tg) * f2, mx))
                                    c = nc
                elif op == 1:
                    q = q_of(iris, float(math.trunc(x - iris[0])), float(math.trunc(y - iris[1])))
                    r = q * 0.5 / iris[3]
                    if r < 1:
                        target = 4 * min(c) // 5
                        a = (1 - r * r) * w
                        c = [trunc_sample(c[k] * (1 - a) + target * a, mx) for k in range(3)]
                elif op in (2, 3):
                    lx, ly = x - rx0, y - ry0
                    if 0 <= lx < img.shape[1] and 0 <= ly < img.shape[0]:
                        ls = img[ly, lx]
                        a = trunc_sample(alpha * w, mx)
                        if op == 2:
                            c = [min(mx, c[k] + ((int(ls[k]) * a) >> 8)) for k in range(3)]
                        else:
                            aa = (int(ls[3]) * a) >> 8
                            keep = 255 - aa if not wide else (65535 - aa) // 257
                            c = [clampw((c[k] * keep + int(ls[k]) * aa) >> 8, mx) for k in range(3)]
                elif op == 4:
                    k_ = 1 - (1 - w) ** 2
                    a = ctrunc(A_ * k_)
                    c = [clampw((ctrunc(paint[k] * k_) + c[k] * (256 - a)) >> 8, mx) for k in range(3)]
                elif op == 5:
                    f = in_iris(iris, x, y) * strength * w * mask_factor(x, y)
                    if f > 0:
                        value = max(c)
                        tg = [colour[k] * value // mx for k in range(3)]
                        if f < 1:
                            c = [clampw(int(math.ceil((tg[k] - c[k]) * f + c[k] - 0.5)), mx) for k in range(3)]
                        else:
                            c = tg
                elif op == 6:
                    vb = saved[0]
                    v = float(vb)
                    S = int(px[1]) / 255
                    ddx, ddy = x - iris[0], y - iris[1]
                    qi = q_of(iris, ddx, ddy)
                    qp = q_of(iris, ddx - iris[9], ddy - iris[10]) if (iris[9] != 0 or iris[10] != 0) else qi
                    r2 = iris[3]
                    ee = qp / r2
                    if ee < 1:
                        Pp = abs(iris[8]) * (1 - ee) / (2 * sharp) ** 2
                        m = (1 - ee ** 8) * min(Pp, 1) * w
                        v = trunc_sample(v * (1 - (mx - v) * dark / mx * m), mx)
                        if v > thr:
                            v = trunc_sample((1 - m) * v + thr * m, mx)
                    z = (qi - (1 + r2) / 2) / (1 - r2)
                    if z * z < 0.25:
                        g = (1 - 4 * z * z) * w
                        t = min(1.0, 2 * max(1 - v / mx, S))
                        v = trunc_sample((t * g * (gain - 1) + 1) * v, mx)
                    if mask is not None:
                        mk = int(mask[y, x]) / mx
                        v = trunc_sample((1 - mk) * v + vb * mk, mx)
                    c = [int(v)]
                # feathering
                if d < 1:
                    c = [trunc_sample(o * (1 - d) + nw * d, mx) for o, nw in zip(saved, c)]
                if op == 6:
                    if wide:
                        px[2] = c[0] & 0xFF
                        px[3] = c[0] >> 8
                    else:
                        px[2] = c[0]
                else:
                    for k in range(3):
                        px[k] = c[k]
        out += pix.tobytes()
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
