"""Reference for the colour warp grid, in numpy and scipy.

Input file: int32 mode, then
  mode 0 (lattice): int32 n, int32 comps, new swatches (n * comps int16),
    old swatches (n * 3 int16). Output: the 17^3 * comps nodes and the three
    gains, int16.
  mode 1 (pixels): int32 comps, int32 wide, int32 w, int32 h, nodes
    (17^3 * comps int16), gains (3 int16), pixels (w * h * 4 samples, uint8 or
    uint16). Output: the recoloured pixels, without a mask, the lattice
    offsets interpolated by scipy's RegularGridInterpolator (trilinear).
All little-endian.
"""
import struct
import sys

import numpy as np
from scipy.interpolate import RegularGridInterpolator


def lattice(new, old, comps):
    n = new.shape[0]
    new64 = new.astype(np.float64)
    old64 = old.astype(np.float64)
    s = ((old64 + 4.0) / (new64[:, :3] + 4.0)).sum(axis=0)
    g = np.clip(n / s - 0.5, 0.1, 8.0)
    gained = bool((g > 1.0).any())
    if gained:
        gains = np.trunc(g * 256.0).astype(np.int64)
    else:
        gains = np.full(3, 256, np.int64)
        g = np.ones(3)
    d = new.astype(np.int64).copy()
    d[:, :3] = np.trunc(new64[:, :3] - old64 * g).astype(np.int64)
    mean = int(d[:, :3].sum())
    mean = int(np.fix(mean / (n * comps)))

    def cells(scale, size):
        sums = np.zeros((size, size, size, comps), np.int64)
        counts = np.zeros((size, size, size), np.int64)
        idx = (scale * old.astype(np.int64) + 128) // 256
        for s_ in range(n):
            c = idx[s_]
            if (old[s_] < 0).any() or (c >= size).any():
                continue
            sums[c[0], c[1], c[2]] += d[s_]
            counts[c[0], c[1], c[2]] += 1
        return sums, counts

    def node(sums, counts, I, J, K, radius, spacing):
        size = counts.shape[0]
        lo = lambda a: max(0, a - radius)
        hi = lambda a: min(size - 1, a + radius) + 1
        ii, jj, kk = np.meshgrid(np.arange(lo(I), hi(I)), np.arange(lo(J), hi(J)), np.arange(lo(K), hi(K)),
                                 indexing="ij")
        rbar = (spacing // 2) * (K + kk)
        db, dg, dr = spacing * (I - ii), spacing * (J - jj), spacing * (K - kk)
        denom = (((767 - rbar) * db * db) >> 8) + ((dr * dr * (rbar + 512)) >> 8) + 4 * dg * dg + 64
        w = 64000 // denom
        cnt = counts[lo(I):hi(I), lo(J):hi(J), lo(K):hi(K)]
        wc = int((w * cnt).sum())
        if wc == 0:
            return None
        sm = sums[lo(I):hi(I), lo(J):hi(J), lo(K):hi(K)]
        ws = (w[..., None] * sm).reshape(-1, comps).sum(axis=0)
        return [int(np.fix(x / wc)) if abs(x) < 2**52 else int(x // wc) for x in ws]

    cs, cc = cells(4, 5)
    coarse = np.zeros((5, 5, 5, comps), np.int64)
    for I in range(5):
        for J in range(5):
            for K in range(5):
                v = node(cs, cc, I, J, K, 1, 64)
                coarse[I, J, K] = mean if v is None else v
    fs, fc = cells(16, 17)
    nodes = np.zeros((17, 17, 17, comps), np.int64)
    for I in range(17):
        for J in range(17):
            for K in range(17):
                v = node(fs, fc, I, J, K, 4, 16)
                nodes[I, J, K] = coarse[I // 4, J // 4, K // 4] if v is None else v
    nodes = np.clip(nodes, -32768, 32767)
    if not gained:
        repair(nodes)
    return nodes, gains


def neighbours(s, m, n):
    return [((m, n, s), [(m, n, s + 1), (m + 1, n, s + 1), (m, n + 1, s + 1), (m + 1, n + 1, s + 1)]),
            ((m, s, n), [(m, s + 1, n), (m + 1, s + 1, n), (m, s + 1, n + 1), (m + 1, s + 1, n + 1)]),
            ((s, m, n), [(s + 1, m, n), (s + 1, m + 1, n), (s + 1, m, n + 1), (s + 1, m + 1, n + 1)])]


def repair(nodes):
    for s in range(15, -1, -1):
        for m in range(s + 1):
            for n in range(s + 1):
                for a, nbs in neighbours(s, m, n):
                    for b in nbs:
                        for h in range(3):
                            if nodes[b][h] + 16 < nodes[a][h]:
                                nodes[a][h] = int(np.fix((nodes[a][h] + nodes[b][h] + 16) / 2))
    for s in range(16):
        for m in range(s + 1):
            for n in range(s + 1):
                for a, nbs in neighbours(s, m, n):
                    for b in nbs:
                        for h in range(3):
                            if nodes[b][h] < nodes[a][h] - 16:
                                nodes[b][h] = nodes[a][h] - 16


def pixels(nodes, gains, px, wide):
    levels = np.arange(17) * 16.0
    v = px[:, :3].astype(np.int64)
    level = v // 257 if wide else v
    full = 65535 if wide else 255
    out = px.copy()
    scaled = bool((gains != 256).any())
    for h in range(3):
        f = RegularGridInterpolator((levels, levels, levels), nodes[..., h].astype(np.float64), method="linear")
        o = np.fix(f(level.astype(np.float64)) + 0.0).astype(np.int64)
        if wide:
            r = o * 257 + (v[:, h] * gains[h]) // 256 if scaled else v[:, h] + o * 257
        else:
            r = ((gains[h] * v[:, h]) >> 8) + o if scaled else v[:, h] + o
        out[:, h] = np.clip(r, 0, full)
    if nodes.shape[3] == 4:
        f = RegularGridInterpolator((levels, levels, levels), nodes[..., 3].astype(np.float64), method="linear")
        o = np.fix(f(level.astype(np.float64))).astype(np.int64)
        out[:, 3] = np.clip((o * px[:, 3].astype(np.int64)) // 255, 0, full)
    return out


def main():
    data = open(sys.argv[1], "rb").read()
    mode, = struct.unpack_from("<i", data, 0)
    pos = 4
    if mode == 0:
        n, comps = struct.unpack_from("<2i", data, pos)
        pos += 8
        new = np.frombuffer(data, "<i2", n * comps, pos).reshape(n, comps)
        pos += 2 * n * comps
        old = np.frombuffer(data, "<i2", n * 3, pos).reshape(n, 3)
        nodes, gains = lattice(new, old, comps)
        out = nodes.astype("<i2").tobytes() + gains.astype("<i2").tobytes()
    else:
        comps, wide, w, h = struct.unpack_from("<4i", data, pos)
        pos += 16
        nodes = np.frombuffer(data, "<i2", 4913 * comps, pos).reshape(17, 17, 17, comps)
        pos += 2 * 4913 * comps
        gains = np.frombuffer(data, "<i2", 3, pos).astype(np.int64)
        pos += 6
        px = np.frombuffer(data, "<u2" if wide else "u1", w * h * 4, pos).reshape(-1, 4)
        out = pixels(nodes, gains, px, wide).astype("<u2" if wide else "u1").tobytes()
    open(sys.argv[2], "wb").write(out)


main()
