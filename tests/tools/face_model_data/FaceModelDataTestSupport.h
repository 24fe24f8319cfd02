// Shared helpers of the face model data tool's tests: the numpy alignment,
// the harvested face shapes of the face tests' data (each face's 49 points as the face mesh
// saw them, each picture also mirrored) and a shape's bounding box.
#pragma once

#include "HLXFaceLib/Landmarks/VFaceLandmarkHarvest.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "tests/TestSupport.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace facemodeltest {

// The shapes' generalised Procrustes alignment written with numpy (input:
// width, height, fill, count, points, then the shapes' x y pairs; output:
// the mean, then each aligned shape, in the frame): centre, unit size, rotations by
// SVD of the cross-covariance with the reflection removed, mean turned onto
// the first shape; then the frame map of the mean's bounding box.
inline const char* const kNumpyProcrustes = R"PY(
import sys
import numpy as np
d = np.array(sys.stdin.read().split(), dtype=float)
W, H, fill, n, p = d[0], d[1], d[2], int(d[3]), int(d[4])
X = d[5:].reshape(n, p, 2)
X = X - X.mean(axis=1, keepdims=True)
X = X / np.sqrt((X ** 2).sum(axis=(1, 2), keepdims=True))
def rotation(a, b):
    u, s, vt = np.linalg.svd(a.T @ b)
    r = u @ vt
    if np.linalg.det(r) < 0:
        u[:, -1] = -u[:, -1]
        r = u @ vt
    return r
ref = X[0]
m = ref.copy()
for _ in range(200):
    new = np.mean([x @ rotation(x, m) for x in X], axis=0)
    new = new / np.linalg.norm(new)
    new = new @ rotation(new, ref)
    moved = np.abs(new - m).max()
    m = new
    if moved < 1e-13:
        break
Y = np.array([x @ rotation(x, m) for x in X])
fx, fy = m[:, 0], -m[:, 1]
bw, bh = np.ptp(fx), np.ptp(fy)
scale = min(fill * W / bw, fill * H / bh)
ox = W / 2 - scale * (fx.min() + fx.max()) / 2
oy = H / 2 - scale * (fy.min() + fy.max()) / 2
def frame(s):
    return np.stack([ox + scale * s[:, 0], oy - scale * s[:, 1]], axis=1)
out = [frame(m)] + [frame(y) for y in Y]
print(' '.join('%.17g' % v for v in np.concatenate([o.ravel() for o in out])))
)PY";

// The point numbers (after "##00") of the shape model's role table, index
// tables and head outlines, written out from those lists.
inline const std::vector<int> kShapeModelNumbers = {
    356, 359, 394, 387, 360, 364, 426, 423, 438, 424, 412, 413, 398, 345, 496, 416, 422, 343, 347, 372, 371,
    489, 404, 418, 420, 382, 383, 384, 385, 386,
    389, 388, 390, 391, 357, 362, 361, 358, 401, 397, 402, 400, 399, 396, 395, 393, 392, 367, 363, 365, 366,
    478, 477, 476, 475, 474, 473, 429, 427, 430, 428, 425, 431, 433, 434, 437, 432, 435, 436, 465, 448, 447,
    446, 464, 414, 471, 470, 403, 405, 411, 459, 458, 457, 456, 455, 408, 467, 468, 466, 449, 450, 451, 460,
    461, 462, 463, 472, 469, 453, 444, 440, 442, 348, 351, 486, 492, 497, 498, 346, 344, 494, 495, 352, 369,
    523, 479, 493,
};

// The harvested faces in picture order, at most limit of them.
inline std::vector<HLXVisionLib::VPoint2DVec> harvested_faces(std::size_t limit = 100000)
{
    const auto targets = HLXFaceLib::VFaceLandmarkHarvest::s_read_targets(
        kytest::source_dir() + "/tests/HLXFaceLib/data/face_points_turned.txt");
    std::vector<HLXVisionLib::VPoint2DVec> faces;
    for (const auto& picture : targets)
        for (const HLXVisionLib::VPoint2DVec& face : picture.second)
            if (faces.size() < limit)
                faces.push_back(face);
    return faces;
}

struct Box {
    double x0 = 0.0, x1 = 0.0, y0 = 0.0, y1 = 0.0;
};

inline Box bounds(const HLXVisionLib::VPoint2DVec& p)
{
    Box b{1e300, -1e300, 1e300, -1e300};
    for (unsigned int i = 0; i < p.inq_no_points(); ++i) {
        b.x0 = std::min(b.x0, p[i].x);
        b.x1 = std::max(b.x1, p[i].x);
        b.y0 = std::min(b.y0, p[i].y);
        b.y1 = std::max(b.y1, p[i].y);
    }
    return b;
}

}  // namespace facemodeltest
