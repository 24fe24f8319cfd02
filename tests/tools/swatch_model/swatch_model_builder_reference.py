"""The principal analysis of aligned skin regions with numpy, for the swatch
model tool's builder tests.

    swatch_model_builder_reference.py REGIONS.txt MAX_MODES OUT.txt

REGIONS.txt: one region a line, its 3N swatch levels. OUT.txt: "mean" and
the mean row; "modes ROWS COLS" and "values" (row by row): numpy.linalg.svd
of the centred rows, the first K right singular vectors times s / sqrt(R - 1)
(K at most MAX_MODES and R - 1, singular values above 1e-9 of the first),
each column's sign making its entry of largest magnitude (the first of
equals) positive; "coefficients" (R x K, row by row) with which the centred
rows are coefficients x modes^T; "lighter" and "darker": the mean
coefficients of the R // 2 regions of highest and of lowest mean
(b + 6 g + 3 r) / 10 over their swatches (a stable ranking, brightest first).
"""
import sys

import numpy as np


def line(out, key, values):
    out.write(key + " " + " ".join("%.17g" % v for v in np.ravel(values)) + "\n")


def main():
    rows = np.loadtxt(sys.argv[1], ndmin=2)
    most = int(sys.argv[2])
    r = rows.shape[0]
    mean = rows.mean(axis=0)
    u, s, vt = np.linalg.svd(rows - mean, full_matrices=False)
    k = 0
    while k < most and k < len(s) and k < r - 1 and s[k] > 1e-9 * s[0] and s[k] > 0:
        k += 1
    modes = np.zeros((rows.shape[1], k))
    coefficients = np.zeros((r, k))
    for j in range(k):
        v = vt[j].copy()
        c = u[:, j].copy()
        if v[np.argmax(np.abs(v))] < 0:
            v, c = -v, -c
        modes[:, j] = v * s[j] / np.sqrt(r - 1)
        coefficients[:, j] = c * np.sqrt(r - 1)
    swatches = rows.reshape(r, -1, 3)
    lum = ((swatches[:, :, 0] + 6 * swatches[:, :, 1] + 3 * swatches[:, :, 2]) / 10).mean(axis=1)
    order = np.argsort(-lum, kind="stable")
    half = r // 2
    with open(sys.argv[3], "w") as out:
        line(out, "mean", mean)
        out.write("modes %d %d\n" % modes.shape)
        line(out, "values", modes)
        line(out, "coefficients", coefficients)
        line(out, "lighter", coefficients[order[:half]].mean(axis=0))
        line(out, "darker", coefficients[order[r - half:]].mean(axis=0))


if __name__ == "__main__":
    main()
