"""Plain reference of the tone-table construction, written from its
description: reads cases from argv[1] (little-endian: i32 maxval, i32
has_pivots, i32 pivots[3], f64 P[24]) and writes per case the three tables
(red, green, blue) as i32 to argv[2]."""
import math
import struct
import sys


def clamp01(v):
    return min(v, 1.0) if v > 0 else 0.0


def hermite(x, x0, x1, m0, m1):
    d = x1 - x0
    if not (x0 <= x <= x1) or not (d > 0):
        return x
    t = (x - x0) / d
    c1 = m0 * d
    c2 = 3.0 * x1 - 3.0 * x0 - 2.0 * m0 * d - m1 * d
    c3 = m0 * d + m1 * d + 2.0 * x0 - 2.0 * x1
    return ((c3 * t + c2) * t + c1) * t + x0


def curves(P):
    # C0 .. C9, then red, green, blue: (x0, x1, m0, m1)
    return [
        (0.0, 1.0, 1 + P[0], 1 - P[0]), (0.0, 1.0, 1 - P[2], 1 - P[2]), (0.55, 1.0, 1.0, 1 + P[5]),
        (0.8, 1.0, 1.0, 1 + P[6]), (0.0, 0.5, 1 + P[7], 1.0), (0.0, 0.3, 1 - P[8], 1 + P[8]),
        (0.5, 1.0, 1.0, 1 - P[19]), (0.0, 1.0, 1.0, 1 - P[20]), (0.0, 1.0, 1 + P[21], 1.0),
        (0.0, 0.5, 1 + P[22], 1.0), (0.0, 1.0, 1 + P[11], 1 - P[11]), (0.0, 1.0, 1 + P[10], 1 - P[10]),
        (0.0, 1.0, 1 + P[9], 1 - P[9]),
    ]


def roll_off(w, g, h0, q):
    return 1.0 - math.pow(g - w, q) * (1.0 - h0) / math.pow(g - h0, q)


def build(maxval, pivots, P):
    C = curves(P)
    E, h0 = P[4] + 1.0, 1.0 - P[17] / 2.0
    q = E * (P[18] + 1.0)
    gains = [P[15], P[14], P[13]]
    k1, k2 = 1.0 - P[12] / 2.0, 1.0 + P[12] / 2.0
    tables = [[], [], []]
    pt = [math.pow(pv / maxval, P[16]) for pv in pivots] if pivots else None
    for i in range(maxval + 1):
        x = math.pow(i / maxval, P[16])
        x = max(0.0, x - 0.25 * P[23])
        x = clamp01((x - 0.5) * (P[3] + 1.0) + 0.5)
        for c in range(3):
            y = x
            if pt:
                t = pt[c]
                y = clamp01(hermite(y, 0.0, t, k1, k2) if y < t else hermite(y, t, 1.0, k2, k1))
            y = clamp01(hermite(y, *C[1]))
            z = E * y
            if z > h0 and E > 1.0 and P[17] != 0:
                z = roll_off(z, E, h0, q)
            if E < 1.0 and y > 0.8:
                u = (y - 0.8) * 5.0
                z = math.pow(E, 0.8 * u + 1.0 - u) * y
            z = clamp01(hermite(z, *C[0]))
            z = math.pow(z, P[1] + 1.0)
            for k in range(2, 10):
                z = hermite(z, *C[k])
            z = clamp01(z)
            z = clamp01(hermite(z, *C[10 + c]))
            w = z * gains[c]
            if w > h0 and P[17] != 0 and gains[c] > 1.0:
                w = roll_off(w, gains[c], h0, gains[c] * (P[18] + 1.0))
            v = min(math.pow(w, 1.0 / P[16]) * maxval + 0.5, float(maxval))
            tables[c].append(int(v) if v > 0 else 0)
    return tables


def main():
    data = open(sys.argv[1], "rb").read()
    p = 0
    out = bytearray()
    while p < len(data):
        maxval, has_pivots, r, g, b = struct.unpack_from("<5i", data, p)
        p += 20
        P = list(struct.unpack_from("<24d", data, p))
        p += 192
        for t in build(maxval, [r, g, b] if has_pivots else None, P):
            out += struct.pack("<%di" % len(t), *t)
    open(sys.argv[2], "wb").write(out)


if __name__ == "__main__":
    main()
