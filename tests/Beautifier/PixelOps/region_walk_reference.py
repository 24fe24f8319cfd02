"""Plain-loop reference of the walk over a region between two curves.

Reads cases from argv[1] (little-endian), writes per case what the walk did to
argv[2]. Written from the description of the walk, step by step, with numpy
arrays for the maps:

  case: i32 kind, no_clip, profile, width, height, x0, y0, x1, y1, n,
        step_divisor, n_points; f64 p0, p1, sharpness, extra;
        f64 points[2 n_points]; i32 curve0[n], curve1[n]; the map's bytes.
  kind 0: a recorder (nothing saved); out: i32 count, then per visit the f64s
          x, y, w, end_weight, cx, cy, half_height, xa, xb, ya, yb.
  kind 1: saturation (byte 1) on 8-bit HSV pixels; kind 2: value (bytes 2-3
          as one 16-bit number) on 16-bit HSV pixels, max = extra; kind 3:
          colour inversion of samples 0-2 (bytes); kind 4: the same on 16-bit
          samples; kind 5: hue (byte 0) on 8-bit HSV pixels.
          out: the map's bytes after the walk.

Truncations of blends take the walk's guard: samples trunc(v + 1e-9) after
clamping, interpolated rows and hue shifts moved 1e-9 away from zero.
"""
import math
import struct
import sys

import numpy as np

GUARD = 1e-9


def trunc_sample(v, vmax):
    if not (v > 0.0):
        return 0
    if v >= vmax:
        return vmax
    return int(math.trunc(v + GUARD))


def trunc_blend(v):
    """Truncation toward zero of a blend of any sign, moved 1e-9 away from 0."""
    return int(math.trunc(v + math.copysign(GUARD, v)))


def cdiv(a, b):
    """C integer division (truncating toward zero)."""
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


class Reader:
    def __init__(self, data):
        self.d = data
        self.p = 0

    def i32(self, k):
        v = struct.unpack_from("<%di" % k, self.d, self.p)
        self.p += 4 * k
        return list(v)

    def f64(self, k):
        v = struct.unpack_from("<%dd" % k, self.d, self.p)
        self.p += 8 * k
        return list(v)

    def raw(self, k):
        v = self.d[self.p:self.p + k]
        self.p += k
        return v


BPP = {0: 1, 1: 4, 2: 4, 3: 4, 4: 8, 5: 4}


def walk(case, pix, visits):
    kind, no_clip, profile = case["kind"], case["no_clip"], case["profile"]
    n = case["n"]
    pts = case["points"]
    c0, c1 = case["curve0"], case["curve1"]
    if c0[0] == -1:
        return
    # 2. integer points, zero-filled lists of 20 (one more slot for the lookup
    # past the end of a curve)
    A = [[0, 0] for _ in range(21)]
    B = [[0, 0] for _ in range(21)]
    sx = sy = 0
    for m in range(n):
        A[m] = [int(math.trunc(pts[2 * c0[m]])), int(math.trunc(pts[2 * c0[m] + 1]))]
        B[m] = [int(math.trunc(pts[2 * c1[m]])), int(math.trunc(pts[2 * c1[m] + 1]))]
        sx += A[m][0] + B[m][0]
        sy += A[m][1] + B[m][1]
    cx = cdiv(sx, 2 * n)
    cy = cdiv(sy, 2 * n)
    # 3.
    hh = max(1, cdiv(A[n // 2][1] - B[n // 2][1], 2))
    # 4.
    dx = A[n - 1][0] - A[0][0]
    dy = A[n - 1][1] - A[0][1]
    if (abs(dy) < abs(dx) and A[0][0] > A[n - 1][0]) or (abs(dy) >= abs(dx) and A[n - 1][1] < A[0][1]):
        A[:n] = A[:n][::-1]
        B[:n] = B[:n][::-1]
    xs, ys = A[0]
    xe, ye = A[n - 1]
    # 5.
    x0, x1 = sorted((case["x0"], case["x1"]))
    y0, y1 = sorted((case["y0"], case["y1"]))
    if case["step_divisor"] == 0:
        step = 1
    else:
        step = max(1, cdiv(int(math.trunc(math.sqrt((ys - ye) ** 2 + (xs - xe) ** 2))), case["step_divisor"]))
    horizontal = abs(xe - xs) > abs(ye - ys)
    sharp = case["sharpness"]
    p0, p1, extra = case["p0"], case["p1"], case["extra"]
    # 6. a = the walked axis (0 for x, 1 for y), b the other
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
        # 7.
        while i < n - 1 and A[i + 1][a_ax] < pos:
            i += 1
        while j < n - 1 and B[j + 1][a_ax] < pos:
            j += 1
        t = (pos - A[i][a_ax]) / (A[i + 1][a_ax] + 0.001 - A[i][a_ax])
        ya_ = trunc_blend((1 - t) * A[i][b_ax] + t * A[i + 1][b_ax])
        t = (pos - B[j][a_ax]) / (B[j + 1][a_ax] + 0.001 - B[j][a_ax])
        yb_ = trunc_blend((1 - t) * B[j][b_ax] + t * B[j + 1][b_ax])
        lo, hi = min(ya_, yb_), max(ya_, yb_)
        if horizontal and no_clip:
            r0, r1 = cross
        else:
            r0, r1 = max(cross[0], lo), min(cross[1], hi)
        # 8.
        u = 2.0 * (pos - cdiv(s_end + s_start, 2)) / (s_end - s_start)
        ew = 1.0 - u * u * u * u  # the fourth power as four factors
        end_d = min(pos - s_start, s_end - pos) / sharp
        mid = (hi + lo) / 2.0
        span = max(hi - lo, 1)  # a column where the curves meet counts one pixel high
        r = r0
        while r < r1:
            v = 2.0 * (r - mid) / span
            if profile == 1:
                w = v
            elif profile == 2:
                w = (1.0 - v * v * v * v) * ew
            else:
                w = 0.0
            edge_d = min(r - lo, hi - r) / sharp
            x, y = (pos, r) if horizontal else (r, pos)
            d = min(edge_d, end_d)
            if kind == 0:
                visits.append((x, y, w, ew, cx, cy, hh, xa, xb, ya, yb))
            else:
                px = pix[y, x]
                if kind == 1:
                    s = float(px[1])
                    old = [int(px[1])]
                    new = [trunc_sample((1 - w) * s + w * p0 * s, 255)]
                    px[1] = new[0]
                    chans, vmax = [1], 255
                elif kind == 5:
                    k = px[1] / 128.0
                    f = k * w if k < 1 else w
                    old = [int(px[0])]
                    new = [(int(px[0]) + trunc_blend(f * p1) + 252) % 252]
                    px[0] = new[0]
                    chans, vmax = [0], 255
                elif kind == 2:
                    vv = int(px[1])
                    H = extra / 2.0
                    res = (1 - w) * vv + ((vv / H) ** p0 / (0.4 * p0 + 0.6) - p1) * H * w
                    old = [vv]
                    new = [trunc_sample(res, int(extra))]
                    px[1] = new[0]
                    chans, vmax = [1], 65535
                else:
                    vmax = 255 if kind == 3 else 65535
                    old = [int(px[c]) for c in range(3)]
                    new = [vmax - old[c] for c in range(3)]
                    for c in range(3):
                        px[c] = new[c]
                    chans = [0, 1, 2]
                # 11.
                if d < 1:
                    for c, o, nw in zip(chans, old, new):
                        px[c] = trunc_sample(o * (1 - d) + nw * d, vmax)
            r += step
        pos += step


def main():
    data = open(sys.argv[1], "rb").read()
    rd = Reader(data)
    out = bytearray()
    while rd.p < len(data):
        c = {}
        (c["kind"], c["no_clip"], c["profile"], c["w"], c["h"], c["x0"], c["y0"], c["x1"], c["y1"], c["n"],
         c["step_divisor"], npts) = rd.i32(12)
        c["p0"], c["p1"], c["sharpness"], c["extra"] = rd.f64(4)
        c["points"] = rd.f64(2 * npts)
        c["curve0"] = rd.i32(c["n"])
        c["curve1"] = rd.i32(c["n"])
        kind = c["kind"]
        bpp = BPP[kind]
        raw = rd.raw(c["w"] * c["h"] * bpp)
        if kind in (2, 4):
            pix = np.frombuffer(raw, dtype="<u2").copy().reshape(c["h"], c["w"], bpp // 2)
        else:
            pix = np.frombuffer(raw, dtype=np.uint8).copy().reshape(c["h"], c["w"], bpp)
        visits = []
        walk(c, pix, visits)
        if kind == 0:
            out += struct.pack("<i", len(visits))
            for v in visits:
                out += struct.pack("<11d", *[float(q) for q in v])
        else:
            out += pix.tobytes()
    open(sys.argv[2], "wb").write(bytes(out))


if __name__ == "__main__":
    main()
