"""Shapely's answers for the prepared-polygon test.

Input lines: "P i x0 y0 x1 y1 ..." a polygon's ring (not repeated at the
end); "X x y" a probe point. Output: "A i area", for every pair i < j
"I i j intersects intersection_area", and for every polygon and point
"C i k covers".
"""
import sys

from shapely.geometry import Point, Polygon


def main():
    polys, points = {}, []
    with open(sys.argv[1]) as f:
        for line in f:
            parts = line.split()
            if parts[0] == "P":
                v = [float(t) for t in parts[2:]]
                polys[int(parts[1])] = Polygon(list(zip(v[0::2], v[1::2])))
            elif parts[0] == "X":
                points.append(Point(float(parts[1]), float(parts[2])))
    keys = sorted(polys)
    for i in keys:
        print("A %d %.17g" % (i, polys[i].area))
    for a in range(len(keys)):
        for b in range(a + 1, len(keys)):
            i, j = keys[a], keys[b]
            meet = polys[i].intersects(polys[j])
            print("I %d %d %d %.17g" % (i, j, 1 if meet else 0, polys[i].intersection(polys[j]).area))
    for i in keys:
        for k, p in enumerate(points):
            print("C %d %d %d" % (i, k, 1 if polys[i].covers(p) else 0))


main()
