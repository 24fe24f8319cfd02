"""Plain-loop reference of the photometric blur steered by a mask, for the
tests.

argv[1] holds the cases, argv[2] receives the results. A case, little-endian:
int32 rows, columns, layers; float64 radius; the picture, layer by layer, row
by row (bytes); the mask, row by row (bytes). The blur over the whole
picture: Gaussian width s = max(radius, 0.001) / 2.05, cell o = ceil(s); box
means of o x o cells (cut at the edges, rounded (sum + n // 2) // n) of the
picture and of the mask; 7-tap phase tables trunc(exp(-4 (x - 3)^2 / t^2) *
3,000,000) with x = j - 0.5 + 0.5 / o + p / o and t = 3 s / o; a column pass
whose weights are table * max(reduced mask, 1) >> 8 (only cells with a
reduced-mask sample of their row within three cells either side, the others
holding 0), carrying the weighted mean of max(mask, 1); a row pass whose
weights are table * carried mask >> 8; each pixel (source (255 - m) +
blurred m) >> 8 by its mask value m, or its source when m is 0 and the
window's carried mask is all 0, or when the weights sum to 0. Means are
(sum + W // 2) // W.
"""
import math
import struct
import sys


def tables(o, t):
    out = []
    for p in range(o):
        row = []
        for j in range(7):
            x = j - 0.5 + 0.5 / o + p / o - 3
            row.append(int(math.exp(-4.0 * x * x / (t * t)) * (9000000.0 / 3)))
        out.append(row)
    return out


def reduce(plane, rows, cols, o):
    v, u = -(-rows // o), -(-cols // o)
    out = [[0] * u for _ in range(v)]
    for k in range(v):
        for c in range(u):
            s = n = 0
            for r in range(k * o, min(rows, k * o + o)):
                for x in range(c * o, min(cols, c * o + o)):
                    s += plane[r][x]
                    n += 1
            out[k][c] = (s + n // 2) // n
    return out


def window(i, n, o, tab):
    k, phase = i // o, i % o
    lo, hi = max(k - 3, 0), min(k + 3, n - 1)
    return [(q, tab[phase][6 - (q - (k - 3))]) for q in range(lo, hi + 1)]


def blur(planes, mask, rows, cols, radius):
    s = max(radius, 0.001) / 2.05
    o = max(1, math.ceil(s))
    tab = tables(o, 3 * (s / o))
    v, u = -(-rows // o), -(-cols // o)
    rm = reduce(mask, rows, cols, o)
    near = [[any(rm[k][q] for q in range(max(0, c - 3), min(u - 1, c + 3) + 1)) for c in range(u)] for k in range(v)]
    inter_mask = [[0] * u for _ in range(rows)]
    for r in range(rows):
        k = r // o
        for c in range(u):
            if not near[k][c]:
                continue
            W = S = 0
            for q, t in window(r, v, o, tab):
                m = max(rm[q][c], 1)
                w = (t * m) >> 8
                W += w
                S += w * m
            if W:
                inter_mask[r][c] = (S + W // 2) // W
    result = []
    for plane in planes:
        red = reduce(plane, rows, cols, o)
        out = [[0] * cols for _ in range(rows)]
        for r in range(rows):
            k = r // o
            line = [0] * u
            for c in range(u):
                if not near[k][c]:
                    continue
                W = S = 0
                for q, t in window(r, v, o, tab):
                    w = (t * max(rm[q][c], 1)) >> 8
                    W += w
                    S += w * red[q][c]
                line[c] = (S + W // 2) // W if W else red[k][c]
            for i in range(cols):
                g = mask[r][i]
                W = S = 0
                any_mask = False
                for q, t in window(i, u, o, tab):
                    mq = inter_mask[r][q]
                    any_mask = any_mask or mq != 0
                    w = (t * mq) >> 8
                    W += w
                    S += w * line[q]
                src = plane[r][i]
                if (g == 0 and not any_mask) or W == 0:
                    out[r][i] = src
                else:
                    b = (S + W // 2) // W
                    out[r][i] = (src * (255 - g) + b * g) >> 8
        result.append(out)
    return result


def main():
    data = open(sys.argv[1], "rb").read()
    pos = 0
    out = bytearray()
    while pos < len(data):
        rows, cols, layers = struct.unpack_from("<3i", data, pos)
        pos += 12
        (radius,) = struct.unpack_from("<d", data, pos)
        pos += 8
        planes = []
        for _ in range(layers):
            planes.append([list(data[pos + r * cols:pos + (r + 1) * cols]) for r in range(rows)])
            pos += rows * cols
        mask = [list(data[pos + r * cols:pos + (r + 1) * cols]) for r in range(rows)]
        pos += rows * cols
        for plane in blur(planes, mask, rows, cols, radius):
            for row in plane:
                out += bytes(row)
    open(sys.argv[2], "wb").write(bytes(out))


main()
