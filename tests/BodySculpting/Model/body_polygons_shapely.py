"""Reference measures of body polygons through Shapely (GEOS).

Reads the file named on the command line, one record a line:
  P <index> <WKT POLYGON>      a polygon
  G <index> <WKT POLYGON>      a polygon of the grouping sequence (dilated)
  X <x> <y>                    a point to test against polygon F
  F <WKT POLYGON>              the polygon the points are tested against
and prints:
  A i area                     for every P
  I i j area                   intersection area of every pair of P
  U i j area                   area of the union of every pair of P
  C k 0|1                      whether F covers point k
  M area                       area of the merged groups of the G polygons:
                               each non-empty polygon absorbs the later ones
                               it intersects (tested against itself, not the
                               growing union), hands the union's outer ring
                               to the first of them, and the group built last
                               is the result
"""
import sys

from shapely import wkt
from shapely.geometry import Polygon


def outer(g):
    if g.geom_type == "Polygon":
        return Polygon(g.exterior)
    # The first polygon of a collection, as the overlay hands it back.
    return Polygon(list(g.geoms)[0].exterior)


def main():
    polys, group, points, full = {}, {}, [], None
    with open(sys.argv[1]) as f:
        for line in f:
            kind, rest = line.split(" ", 1)
            if kind == "P":
                i, text = rest.split(" ", 1)
                polys[int(i)] = wkt.loads(text)
            elif kind == "G":
                i, text = rest.split(" ", 1)
                group[int(i)] = wkt.loads(text)
            elif kind == "X":
                x, y = rest.split()
                points.append((float(x), float(y)))
            elif kind == "F":
                full = wkt.loads(rest)
    keys = sorted(polys)
    for i in keys:
        print("A %d %.17g" % (i, polys[i].area))
    for a in range(len(keys)):
        for b in range(a + 1, len(keys)):
            i, j = keys[a], keys[b]
            print("I %d %d %.17g" % (i, j, polys[i].intersection(polys[j]).area))
            print("U %d %d %.17g" % (i, j, polys[i].union(polys[j]).area))
    if full is not None:
        from shapely.geometry import Point
        for k, (x, y) in enumerate(points):
            print("C %d %d" % (k, 1 if full.covers(Point(x, y)) else 0))
    if group:
        n = max(group) + 1
        p = [group.get(i) for i in range(n)]
        result = None
        for j in range(n):
            if p[j] is None:
                continue
            result = p[j]
            merged = []
            for k in range(j + 1, n):
                if p[k] is None or not p[j].intersects(p[k]):
                    continue
                merged.append(k)
                result = outer(result.union(p[k]))
            if merged:
                p[merged[0]] = result
                for m in merged[1:]:
                    p[m] = None
            p[j] = None
        print("M %.17g" % (0.0 if result is None else result.area))


main()
