"""The skin regions of a face from its 68 points, with matplotlib's
point-in-polygon and scipy's binary erosion, for the swatch model tool's
tests.

    swatch_skin_regions_reference.py POINTS.txt OUT.bin

POINTS.txt: "width height" and then 68 lines "x y". OUT.bin: three masks
(cheek, forehead, chin), width x height bytes each, 255 on the region.

The skin is inside the jaw (points 0-16) closed by the brows (26 back to 17)
and outside the eyes (36-41, 42-47), the brows (17-21, 22-26), the nose (the
convex hull of 27-35) and the lips (48-59), tested at pixel centres; it is
eroded by a disc of radius round(0.05 x |p0 - p16|), the outside of the
picture counting as skin. Along v, the unit normal of the eye line (from the
left eye's centre to the right one's, turned to point down the face),
pixels above the eye centres' midpoint are the forehead, those below point
57 the chin, the rest the cheeks.
"""
import sys

import numpy as np
from matplotlib.path import Path
from scipy.ndimage import binary_erosion
from scipy.spatial import ConvexHull


def inside(polygon, centres):
    return Path(polygon).contains_points(centres)


def main():
    with open(sys.argv[1]) as f:
        width, height = (int(v) for v in f.readline().split())
        p = np.array([[float(v) for v in line.split()] for line in f if line.strip()])
    assert p.shape == (68, 2)
    ys, xs = np.mgrid[0:height, 0:width]
    centres = np.column_stack([xs.ravel(), ys.ravel()]).astype(np.float64)
    outline = np.vstack([p[0:17], p[26:16:-1]])
    skin = inside(outline, centres)
    nose = p[27:36][ConvexHull(p[27:36]).vertices]
    for hole in (p[36:42], p[42:48], p[17:22], p[22:27], nose, p[48:60]):
        skin &= ~inside(hole, centres)
    skin = skin.reshape(height, width)
    r = int(np.floor(0.05 * np.hypot(*(p[0] - p[16])) + 0.5))
    if r > 0:
        dy, dx = np.mgrid[-r:r + 1, -r:r + 1]
        skin = binary_erosion(skin, structure=dx * dx + dy * dy <= r * r, border_value=1)
    left, right = p[36:42].mean(axis=0), p[42:48].mean(axis=0)
    u = (right - left) / np.hypot(*(right - left))
    v = np.array([-u[1], u[0]])
    origin = 0.5 * (left + right)
    t = ((xs - origin[0]) * v[0] + (ys - origin[1]) * v[1])
    lip = (p[57] - origin) @ v
    forehead = skin & (t < 0)
    chin = skin & (t > lip)
    cheek = skin & ~forehead & ~chin
    out = np.concatenate([m.astype(np.uint8).ravel() * 255 for m in (cheek, forehead, chin)])
    with open(sys.argv[2], "wb") as f:
        f.write(out.tobytes())


if __name__ == "__main__":
    main()
