"""Reads a colour swatch model file (".zd") with struct alone and writes what
numpy makes of it, for the swatch model tool's tests.

    swatch_model_file_reference.py MODEL.zd OUT.txt

The file: big-endian int32 counts; per sub-model an align vector (int32 n,
n int16), a mean (the same, 7 fraction bits), modes (int32 rows, int32
columns, int16 values row by row, 9 fraction bits); a luminance byte; int32
slider count; per slider an int32 type, a name in 16-bit units low byte
first ended by a zero unit, then for type 2 int32 limit and falloff times
256, for type 1 int32 targets, int32 limit times 256, a flag byte and per
target a vector and two matrices with 10 fraction bits.

OUT.txt holds lines of a keyword and numbers, for sub-model 0: "mean", the
modes ("modes rows cols" and the values row by row), their Gram matrix
("gram", modes^T modes), the luminance-weighted column norms ("lengths"),
numpy.linalg.pinv of the modes ("pinv", row by row), then per slider
"slider TYPE NAME" and for a target slider, per target, "target" values and
"target_luminance", the mean of (b + 6 g + 3 r) / 10 over the swatches
mean + modes x target. Trailing bytes: "extra N".
"""
import struct
import sys

import numpy as np


class Reader:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def take(self, fmt):
        size = struct.calcsize(fmt)
        if self.at + size > len(self.data):
            raise ValueError("file cut at %d" % self.at)
        values = struct.unpack_from(fmt, self.data, self.at)
        self.at += size
        return values

    def i32(self):
        return self.take(">i")[0]

    def byte(self):
        return self.take(">B")[0]

    def vector(self, bits):
        n = self.i32()
        return np.array(self.take(">%dh" % n), dtype=np.float64) / 2.0 ** bits

    def matrix(self, bits):
        rows, cols = self.i32(), self.i32()
        values = np.array(self.take(">%dh" % (rows * cols)), dtype=np.float64) / 2.0 ** bits
        return values.reshape(rows, cols)

    def name(self):
        units = []
        while True:
            (u,) = self.take("<H")
            if u == 0:
                return "".join(chr(c) for c in units)
            units.append(u)


def line(out, key, values):
    out.write(key + " " + " ".join("%.17g" % v for v in np.ravel(values)) + "\n")


def luminance(swatches):
    s = swatches.reshape(-1, 3)
    return float(np.mean((s[:, 0] + 6.0 * s[:, 1] + 3.0 * s[:, 2]) / 10.0))


def main():
    with open(sys.argv[1], "rb") as f:
        r = Reader(f.read())
    models = []
    for _ in range(r.i32()):
        align = r.vector(0)
        mean = r.vector(7)
        modes = r.matrix(9)
        models.append((align, mean, modes))
    r.byte()
    with open(sys.argv[2], "w") as out:
        out.write("models %d\n" % len(models))
        align, mean, modes = models[0]
        line(out, "align", align)
        line(out, "mean", mean)
        out.write("modes %d %d\n" % modes.shape)
        line(out, "values", modes)
        line(out, "gram", modes.T @ modes)
        weighted = modes.reshape(-1, 3, modes.shape[1]) * np.array([1.0, 6.0, 3.0])[None, :, None]
        line(out, "lengths", np.sqrt((weighted ** 2).sum(axis=(0, 1))))
        line(out, "pinv", np.linalg.pinv(modes))
        for _ in range(r.i32()):
            kind = r.i32()
            name = r.name()
            out.write("slider %d %s\n" % (kind, name.replace(" ", "_")))
            if kind == 2:
                r.i32()
                r.i32()
            elif kind == 1:
                targets = r.i32()
                r.i32()
                r.byte()
                for _ in range(targets):
                    t = r.vector(10)
                    r.matrix(10)
                    r.matrix(10)
                    line(out, "target", t)
                    line(out, "target_luminance", [luminance(mean + modes @ t)])
            else:
                raise ValueError("slider type %d" % kind)
        out.write("extra %d\n" % (len(r.data) - r.at))


if __name__ == "__main__":
    main()
