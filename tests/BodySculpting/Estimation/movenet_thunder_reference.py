#!/usr/bin/env python3
"""The keypoints of MoveNet Thunder's converted graph on one picture, by
OpenCV's own dnn module (a bare cv2.dnn forward of the graph file) and the
selection the original graph ends with, written out in numpy op for op:

  * centre = Sigmoid_1 / (distance to the grid's middle cell (32, 32) + 1.8);
    the centre cell is its argmax over the flattened 64 x 64 grid;
  * each keypoint's regressed place: the centre cell plus the regression map
    there (channels 2k, 2k + 1 are y, x);
  * each keypoint's cell: the argmax of Sigmoid[k] / (distance to its
    regressed place + 1.8); its place the cell plus the offset map there,
    its score Sigmoid[k] there.

  movenet_thunder_reference.py GRAPH.pb PICTURE.png

The picture is the network's input (256 x 256, 8-bit RGB), fed as
x / 127.5 - 1. Prints 'C score' for the centre, then per keypoint 'K x y
score' in input pixels. Exit status 3 when OpenCV's Python module is missing.
"""
import sys

import numpy as np

try:
    import cv2
except ImportError:
    print("no cv2 (python3-opencv) for the reference", file=sys.stderr)
    sys.exit(3)

G, K = 64, 17


def maps(graph, picture):
    net = cv2.dnn.readNetFromTensorflow(graph)
    bgr = cv2.imread(picture, cv2.IMREAD_COLOR)
    if bgr is None or bgr.shape[:2] != (256, 256):
        raise SystemExit("%s is not a 256 x 256 picture" % picture)
    rgb = bgr[:, :, ::-1].astype(np.float32)
    net.setInput(np.ascontiguousarray((rgb / 127.5 - 1.0)[None].transpose(0, 3, 1, 2)))
    names = list(net.getUnconnectedOutLayersNames())
    got = dict(zip(names, net.forward(names)))
    found = {}
    for name, blob in got.items():
        hwc = blob[0].transpose(1, 2, 0).astype(np.float64)
        if "kpt_regress" in name:
            found["regress"] = hwc
        elif "kpt_offset" in name:
            found["offset"] = hwc
        elif hwc.shape[2] == 1:
            found["centre"] = hwc[:, :, 0]
        elif hwc.shape[2] == K:
            found["heat"] = hwc
    if sorted(found) != ["centre", "heat", "offset", "regress"]:
        raise SystemExit("the graph's outputs are %s" % names)
    return found


def main():
    m = maps(sys.argv[1], sys.argv[2])
    ys, xs = np.mgrid[0:G, 0:G].astype(np.float64)
    weighted = m["centre"] / (np.sqrt((ys - 32) ** 2 + (xs - 32) ** 2) + 1.8)
    c = int(np.argmax(weighted.reshape(-1)))
    cy, cx = c // G, c - (c // G) * G
    print("C %.9g" % m["centre"][cy, cx])
    reg = m["regress"][cy, cx].reshape(K, 2)
    ry, rx = cy + reg[:, 0], cx + reg[:, 1]
    dist = np.sqrt((ys[:, :, None] - ry) ** 2 + (xs[:, :, None] - rx) ** 2) + 1.8
    chosen = np.argmax((m["heat"] / dist).reshape(G * G, K), axis=0)
    for k in range(K):
        ky, kx = chosen[k] // G, chosen[k] - (chosen[k] // G) * G
        off = m["offset"][ky, kx].reshape(K, 2)[k]
        y, x = (ky + off[0]) * 256.0 / G, (kx + off[1]) * 256.0 / G
        print("K %.9g %.9g %.9g" % (x, y, m["heat"][ky, kx, k]))


if __name__ == "__main__":
    main()
