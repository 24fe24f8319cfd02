"""The fitted full body polygon through Shapely (GEOS).

Reads the file named on the command line:
  F <WKT POLYGON>     the polygon
  J <name> <x> <y>    a joint to test against it
  C <name> <WKT POLYGON>  a polygon of one curve set, as the curves give it
and prints:
  S 0|1               whether the polygon's ring is simple (no two edges cross)
  A area              its area
  J name 0|1          whether the polygon contains the joint
  C name 0|1          whether that curve-set polygon's ring is simple
"""
import sys

from shapely import wkt
from shapely.geometry import LinearRing, Point


def main():
    polygon, joints, sets = None, [], []
    with open(sys.argv[1]) as f:
        for line in f:
            kind, rest = line.split(" ", 1)
            if kind == "F":
                polygon = wkt.loads(rest)
            elif kind == "J":
                name, x, y = rest.split()
                joints.append((name, float(x), float(y)))
            elif kind == "C":
                name, text = rest.split(" ", 1)
                sets.append((name, wkt.loads(text)))
    ring = LinearRing(polygon.exterior.coords)
    print("S %d" % (1 if ring.is_simple else 0))
    print("A %.17g" % polygon.area)
    for name, x, y in joints:
        print("J %s %d" % (name, 1 if polygon.contains(Point(x, y)) else 0))
    for name, p in sets:
        print("C %s %d" % (name, 1 if LinearRing(p.exterior.coords).is_simple else 0))


if __name__ == "__main__":
    main()
