#!/usr/bin/env python3
"""Landmark model files packed with struct, for the model-file tests.

Writes into the folder given as the first argument. Layout (little-endian):
int32 and bool 4 bytes, double 8; a point list is an int32 count and per
point x, y (doubles) and an int32 set flag; a list is an int32 count and its
bodies. A reduction body: input and output dimensions, precision flag 1,
the mean and the components as float arrays, standardise flag 0. A float
array: int32 5, columns, rows, 1, 1, 1, then the values row by row. A
regressor body: int32 0, W (outputs x inputs) and b (outputs x 1) as float
arrays. A feature-set body: width, region size, descriptors per point, mask
flag, the mask image (columns, rows, layers, bytes, colour type) when
flagged, square-root flag.
"""
import os
import struct
import sys


def i32(v):
    return struct.pack("<i", v)


def f64(v):
    return struct.pack("<d", v)


def points(pts):
    return i32(len(pts)) + b"".join(f64(x) + f64(y) + i32(1 if s else 0) for x, y, s in pts)


def farray(rows, cols, values):
    assert len(values) == rows * cols
    return i32(5) + i32(cols) + i32(rows) + i32(1) + i32(1) + i32(1) + b"".join(struct.pack("<f", v) for v in values)


def pca(d, k):
    mean = [0.5 * i for i in range(d)]
    comps = [((r + 1) * (c + 2) % 5) * 0.25 for r in range(k) for c in range(d)]
    return i32(d) + i32(k) + i32(1) + farray(d, 1, mean) + farray(k, d, comps) + i32(0)


def regressor(m, d):
    w = [((r * 3 + c) % 7 - 3) * 0.125 for r in range(m) for c in range(d)]
    b = [0.01 * r for r in range(m)]
    return i32(0) + farray(m, d, w) + farray(m, 1, b)


def sift(width, size, per_point, mask, sqrt_flag):
    out = i32(width) + i32(size) + i32(per_point) + i32(1 if mask is not None else 0)
    if mask is not None:
        out += i32(1) + i32(len(mask)) + i32(1) + bytes(mask) + i32(0)
    return out + i32(1 if sqrt_flag else 0)


def lst(bodies):
    return i32(len(bodies)) + b"".join(bodies)


def settings(rect_scale, shape_flag, crop, pre):
    return f64(rect_scale) + i32(shape_flag) + struct.pack("<I", crop) + i32(pre)


def frontal_body(shape, rect_scale, shape_flag, crop, pre, dims, regs, feats):
    return points(shape) + settings(rect_scale, shape_flag, crop, pre) + lst(dims) + lst(regs) + lst(feats)


def main():
    out = sys.argv[1]
    shape3 = [(0.25, 0.375, True), (0.75, 0.375, True), (0.5, 0.8125, False)]
    lists0 = i32(0) + frontal_body([], 1.25, 0, 48, 0, [], [], [])
    lists1 = i32(0) + frontal_body(shape3, 1.5, 1, 64, 1, [pca(6, 2)], [regressor(20, 2)],
                                   [sift(32, 12, 1, [1, 0, 0, 7, 255, 0], True)])
    refiner = i32(1) + frontal_body(shape3, 2.0, 0, 40, 0, [], [regressor(98, 3)], [sift(-1, 16, 1, None, False)]) \
        + i32(9)
    multiyaw = i32(2) + frontal_body(shape3, 1.1, 0, 56, 0, [], [], []) + points([(0.5, 0.5, True)]) \
        + lst([pca(3, 1)]) + lst([regressor(2, 1)]) + lst([sift(20, 8, 2, None, True)])
    updater = i32(3) + settings(1.3, 1, 72, 0) + lst([lst([])]) + lst([lst([regressor(4, 2)]), lst([])]) \
        + lst([lst([sift(-1, 10, 1, None, True)])])
    files = {
        "frontal_lists0.bin": lists0,
        "frontal_lists1.bin": lists1,
        "refiner.bin": refiner,
        "multiyaw.bin": multiyaw,
        "updater.bin": updater,
        "sequence_type4.bin": lists0 + refiner + i32(4) + lists1,
        "sequence_type_minus1.bin": lists1 + i32(-1) + lists0,
        "count_beyond_file.bin": i32(0) + points([]) + settings(1.0, 0, 32, 0) + i32(1000000),
    }
    for name, data in files.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
