"""Outside references of the hair tests.

similarity SRC DST: skimage's least-squares similarity from the points of
SRC onto those of DST (one "x y" pair a line); prints its scale, rotation
and translation.

postprocess POSTERIOR MASK MIN_SIZE OUT: the hair map's clean-up in numpy
and scipy.ndimage on two 8-bit PGM pictures: the regions of posterior > 128
(four-connected) that meet mask > 75, regions below MIN_SIZE pixels
dropped, then holes below MIN_SIZE pixels filled, the posterior kept there;
writes the result to the PGM picture OUT and prints "size rows cols".

bytes V...: the loss layer's bytes of the output values,
trunc(min(255, 255 / (1 + exp(-v)))).

channels ROWS COLS X0 X1 Y0 Y1: the input channels 3 and 4 by their
formula in single precision; prints "ch3" and "ch4" with the values of row
0 and column 0.
"""
import sys

import numpy as np


def read_points(path):
    return np.loadtxt(path, ndmin=2)


def similarity(src_path, dst_path):
    from skimage.transform import SimilarityTransform

    t = SimilarityTransform()
    if not t.estimate(read_points(src_path), read_points(dst_path)):
        sys.exit("estimate failed")
    print("scale", repr(float(t.scale)))
    print("rotation", repr(float(t.rotation)))
    print("translation", *(repr(float(v)) for v in t.translation))


def read_pgm(path):
    with open(path, "rb") as f:
        data = f.read()
    parts = data.split(maxsplit=4)
    if parts[0] != b"P5":
        sys.exit("not a binary PGM")
    cols, rows = int(parts[1]), int(parts[2])
    return np.frombuffer(parts[4][: rows * cols], dtype=np.uint8).reshape(rows, cols)


def postprocess(posterior_path, mask_path, min_size, out_path):
    from scipy import ndimage

    q = read_pgm(posterior_path)
    m = read_pgm(mask_path) > 75
    four = ndimage.generate_binary_structure(2, 1)
    labels, count = ndimage.label(q > 128, structure=four)
    touching = np.unique(labels[m & (labels > 0)])
    b = np.isin(labels, touching) & (labels > 0)
    labels, count = ndimage.label(b, structure=four)
    sizes = np.bincount(labels.ravel())
    small = sizes < min_size
    small[0] = False
    b = b & ~small[labels]
    holes, count = ndimage.label(~b, structure=four)
    sizes = np.bincount(holes.ravel())
    fill = sizes < min_size
    fill[0] = False
    b = b | fill[holes]
    out = np.where(b, q, 0).astype(np.uint8)
    with open(out_path, "wb") as f:
        f.write(b"P5\n%d %d\n255\n" % (out.shape[1], out.shape[0]))
        f.write(out.tobytes())
    print("size", out.shape[0], out.shape[1])


def channels(rows, cols, x0, x1, y0, y1):
    j = np.arange(cols, dtype=np.float32) / np.float32(cols)
    i = np.arange(rows, dtype=np.float32) / np.float32(rows)
    ch3 = (j.astype(np.float64) * (x1 - x0) + x0) / 640.0 - 0.5
    ch4 = (i.astype(np.float64) * (y1 - y0) + y0) / 640.0 - 0.5
    print("ch3", *(repr(float(v)) for v in ch3))
    print("ch4", *(repr(float(v)) for v in ch4))


def probability_bytes(values):
    v = np.array(values, dtype=np.float32).astype(np.float64)
    with np.errstate(over="ignore"):
        p = 255.0 / (1.0 + np.exp(-v))
    print("bytes", *np.trunc(np.minimum(255.0, p)).astype(np.uint8).tolist())


if __name__ == "__main__":
    if sys.argv[1] == "similarity":
        similarity(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "postprocess":
        postprocess(sys.argv[2], sys.argv[3], int(sys.argv[4]), sys.argv[5])
    elif sys.argv[1] == "channels":
        channels(*(int(a) for a in sys.argv[2:4]), *(float(a) for a in sys.argv[4:8]))
    elif sys.argv[1] == "bytes":
        probability_bytes([float(a) for a in sys.argv[2:]])
    else:
        sys.exit("unknown command")
