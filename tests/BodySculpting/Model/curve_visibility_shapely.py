"""Reference visibility of body curves through Shapely (GEOS).

Reads the JSON file named on the command line:
  image      {"cx", "cy", "w", "h"}: the image rectangle (not turned)
  fraction   the minimum visible fraction of a curve
  polygons   the bone polygons, 15 per person in bone order (lists of
             points; fewer than three points: no polygon)
  positions  the place of every polygon's bone in the depth order
  torso      per person the torso polygon or null
  sets       per curve set {"items": the global bone numbers of its bones,
             "polygon": its middle-joint polygon}
  faces      the face boundaries
  curves     per curve {"items": the bones whose hiding hides the curve,
             "spine": on the spine bone, "n": segments, "knots": the
             curve's points at its knots (the end knots 0.01 inside),
             "samples": its points at the middles of the parameter steps of
             0.005}
and prints one line per curve: the visible parameter length, twice; the
second differs where a visible run lies within 0.02 of the length limit
below (and is then decided the other way).

The occluders of a curve: for each of its bones k, the bone polygons that
overlap k's and lie further forward; for arm bones the torso of every
person whose spine lies further forward; the middle-joint polygon of every
set with a bone further forward; every face boundary that overlaps k's
polygon. An occluder hides a knot it covers; between two knots it hides
everything when both are hidden, nothing when neither is, and, when one is,
the samples from the hidden knot on to the first one it does not cover.
Visible runs no longer than fraction x n (a quarter of that on the spine)
are then dropped, and last the four rectangles around the image hide what
lies outside them in the same way.
"""
import json
import sys

from shapely.geometry import Point, Polygon
from shapely.prepared import prep

STEP = 0.005
# Each end of a run is found to 0.01 of the parameter.
BORDER = 0.02


def polygon(points):
    if points is None or len(points) < 3:
        return None
    return Polygon(points)


class Occluder:
    def __init__(self, poly):
        self.poly = poly
        self.prepared = prep(poly)
        self.box = poly.bounds

    def covers(self, x, y):
        x0, y0, x1, y1 = self.box
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        return self.prepared.covers(Point(x, y))


def outside_image(image):
    # The image rectangle doubled, moved by three quarters of the doubled
    # size: each copy lies against one edge and reaches 2 W or 2 H beyond.
    w, h = 2.0 * image["w"], 2.0 * image["h"]
    out = []
    for dx, dy in ((0.0, -0.75 * h), (0.0, 0.75 * h), (-0.75 * w, 0.0), (0.75 * w, 0.0)):
        cx, cy = image["cx"] + dx, image["cy"] + dy
        out.append(Polygon([(cx - w / 2, cy - h / 2), (cx + w / 2, cy - h / 2), (cx + w / 2, cy + h / 2),
                            (cx - w / 2, cy + h / 2)]))
    return out


def main():
    with open(sys.argv[1]) as f:
        d = json.load(f)
    polys = [polygon(p) for p in d["polygons"]]
    pos = d["positions"]
    torso = [polygon(p) for p in d["torso"]]
    sets = []
    for s in d["sets"]:
        front = max((pos[i] for i in s["items"]), default=0)
        sets.append((front, polygon(s["polygon"])))
    faces = [polygon(p) for p in d["faces"]]
    bounds = outside_image(d["image"])
    bones = 15

    def meets(a, b):
        return a is not None and b is not None and a.intersects(b)

    def occluders(k):
        out = []
        for l, p in enumerate(polys):
            if l != k and p is not None and pos[l] > pos[k] and meets(polys[k], p):
                out.append(p)
        if 4 <= k % bones <= 7:
            for q, t in enumerate(torso):
                if t is not None and pos[k] < pos[q * bones + 8]:
                    out.append(t)
        for front, p in sets:
            if p is not None and pos[k] < front:
                out.append(p)
        for p in faces:
            if meets(polys[k], p):
                out.append(p)
        return out

    def beyond(k):
        return [r for r in bounds if meets(polys[k], r)]

    for c in d["curves"]:
        n = c["n"]
        per = int(round(1.0 / STEP))
        knots, samples = c["knots"], c["samples"]
        visible = [True] * len(samples)

        def hide_behind(o, visible=visible):
            inside = [o.covers(x, y) for x, y in knots]
            for j in range(n):
                lo, hi = j * per, (j + 1) * per
                if inside[j] and inside[j + 1]:
                    for i in range(lo, hi):
                        visible[i] = False
                elif inside[j] or inside[j + 1]:
                    run = range(lo, hi) if inside[j] else range(hi - 1, lo - 1, -1)
                    for i in run:
                        if not o.covers(*samples[i]):
                            break
                        visible[i] = False

        for k in c["items"]:
            for p in occluders(k):
                hide_behind(Occluder(p))
        shortest = n * d["fraction"] * (0.25 if c["spine"] else 1.0)
        # A run within the crossings' tolerance of the limit may go either
        # way: the second answer drops or keeps those runs the other way.
        other = list(visible)
        i = 0
        while i < len(visible):
            if not visible[i]:
                i += 1
                continue
            j = i
            while j < len(visible) and visible[j]:
                j += 1
            length = (j - i) * STEP
            drop = length <= shortest
            for k in range(i, j):
                visible[k] = not drop
                other[k] = drop if abs(length - shortest) <= BORDER else not drop
            i = j
        for k in c["items"]:
            for p in beyond(k):
                o = Occluder(p)
                hide_behind(o, visible)
                hide_behind(o, other)
        print("%.6f %.6f" % (sum(visible) * STEP, sum(other) * STEP))


if __name__ == "__main__":
    main()
