#!/usr/bin/env python3
"""The iris network's answer for eyes of a picture, from their two corners,
done with OpenCV's Python bindings alone:

  iris_chain_reference.py <iris graph .pb> <picture> <outer x> <outer y> <inner x> <inner y> <right|left> ...

(five fields after the picture per eye, any number of eyes). Per eye one
line: the crop's side in picture pixels, the width and height of the
picture part it is shrunk from and to (0 0 0 0 when it is not shrunk),
then x and y of the five iris points and of contour points 0, 8 and 35, in
the picture's pixels (a pixel's centre at whole numbers).

The recipe: the square between the corners, 2.3 times their distance,
turned by the line from the outer corner to the inner
one for the subject's right eye, from the inner corner to the outer one for
the left eye, whose input is then mirrored (cv2.flip); its network pixels cover [c, c + 1) x [r, r + 1) of a 64
x 64 input. When the square is larger than 64 pixels the picture part under
it (its bounding pixels, 2 more above and left, 3 below and right, clipped
to the picture) is first shrunk by cv2.resize with INTER_AREA to its size
over the square's scale; the input then samples each network pixel's centre
with cv2.warpAffine, bilinear, edges repeated. cv2.dnn runs the graph on the
RGB input / 255; the points map back through the square, x as 64 - x for a
mirrored eye.
"""
import math
import sys

import cv2
import numpy as np

SIZE = 64
OUTPUTS = ["StatefulPartitionedCall/model/conv_eyes_contours_and_brows/BiasAdd",
           "StatefulPartitionedCall/model/conv_iris/BiasAdd"]


def square_map(outer, inner, right):
    """The 2 x 3 map from network points of the unmirrored input to picture
    points, and the square's side."""
    dx, dy = inner[0] - outer[0], inner[1] - outer[1]
    side = 2.3 * math.hypot(dx, dy)
    angle = math.atan2(dy, dx) if right else math.atan2(-dy, -dx)
    s = side / SIZE
    x_axis = np.array([math.cos(angle), math.sin(angle)]) * s
    y_axis = np.array([-math.sin(angle), math.cos(angle)]) * s
    centre = (np.asarray(outer, float) + np.asarray(inner, float)) / 2
    origin = centre - SIZE / 2 * (x_axis + y_axis)
    return np.column_stack([x_axis, y_axis, origin]), side


def network_input(rgb, m, side):
    rows, cols = rgb.shape[:2]
    corners = np.array([m @ [u, v, 1.0] for u in (0, SIZE) for v in (0, SIZE)])
    x0 = int(np.clip(math.floor(corners[:, 0].min()) - 2, 0, cols))
    x1 = int(np.clip(math.ceil(corners[:, 0].max()) + 3, 0, cols))
    y0 = int(np.clip(math.floor(corners[:, 1].min()) - 2, 0, rows))
    y1 = int(np.clip(math.ceil(corners[:, 1].max()) + 3, 0, rows))
    x0, y0 = min(x0, cols - 1), min(y0, rows - 1)
    x1, y1 = max(x1, x0 + 1), max(y1, y0 + 1)
    region = rgb[y0:y1, x0:x1]
    # Input pixel (r, c) shows network point (c + 0.5, r + 0.5), in the region's pixels.
    w = m.copy()
    w[:, 2] += 0.5 * (m[:, 0] + m[:, 1]) - [x0, y0]
    shrunk = (0, 0, 0, 0)
    scale = side / SIZE
    if scale > 1.0:
        sw = max(1, int(math.floor(region.shape[1] / scale + 0.5)))
        sh = max(1, int(math.floor(region.shape[0] / scale + 0.5)))
        shrunk = (region.shape[1], region.shape[0], sw, sh)
        fx, fy = region.shape[1] / sw, region.shape[0] / sh
        region = cv2.resize(region, (sw, sh), interpolation=cv2.INTER_AREA)
        # Shrunk pixel q covers the region around (q + 0.5) f - 0.5.
        w[0] /= fx
        w[1] /= fy
        w[0, 2] += 0.5 / fx - 0.5
        w[1, 2] += 0.5 / fy - 0.5
    cut = cv2.warpAffine(region, w, (SIZE, SIZE), flags=cv2.INTER_LINEAR | cv2.WARP_INVERSE_MAP,
                         borderMode=cv2.BORDER_REPLICATE)
    return cut, shrunk


def main():
    net = cv2.dnn.readNetFromTensorflow(sys.argv[1])
    bgr = cv2.imread(sys.argv[2], cv2.IMREAD_COLOR)
    if bgr is None:
        sys.exit("cannot read " + sys.argv[2])
    rgb = cv2.cvtColor(bgr, cv2.COLOR_BGR2RGB)
    fields = sys.argv[3:]
    if len(fields) % 5 != 0:
        sys.exit("five fields per eye")
    for k in range(0, len(fields), 5):
        outer = (float(fields[k]), float(fields[k + 1]))
        inner = (float(fields[k + 2]), float(fields[k + 3]))
        right = fields[k + 4] == "right"
        m, side = square_map(outer, inner, right)
        cut, shrunk = network_input(rgb, m, side)
        if not right:
            cut = np.ascontiguousarray(cv2.flip(cut, 1))
        net.setInput(cut.astype(np.float32).transpose(2, 0, 1)[None] / 255.0)
        contour, iris = net.forward(OUTPUTS)
        contour = contour.reshape(-1, 3)[:, :2].astype(np.float64)
        iris = iris.reshape(-1, 3)[:, :2].astype(np.float64)
        points = np.vstack([iris, contour[[0, 8, 35]]])
        if not right:
            points[:, 0] = SIZE - points[:, 0]
        picture = (m[:, :2] @ points.T).T + m[:, 2]
        print("%.9f %d %d %d %d " % ((side,) + shrunk) + " ".join("%.5f %.5f" % tuple(p) for p in picture))


if __name__ == "__main__":
    main()
