"""Reference overlaps of the persons' bone polygons through Shapely (GEOS).

Usage: overlaps_shapely.py FILE THRESHOLD

Reads FILE, one record a line:
  R <WKT POLYGON>                      the photograph's rectangle
  P <person> <bone> <valid> <WKT>      a bone polygon (valid: the bone's flag)
  S <person> <bone> <x> <y>            an outline sample point of the bone
and prints:
  V p b 0|1            whether the polygon counts: its bone is valid and it
                       intersects the rectangle
  O p i j proportion   for every pair i < j of counting polygons of person p
                       that intersect: the intersection area over the
                       smaller of the two areas
  Q c d                for every pair of persons c < d with any counting
                       polygon of c intersecting any counting polygon of d
  D p i j -1|+1|0      the decision of each overlap: 0 when the proportion
                       is at least THRESHOLD (the user decides); otherwise
                       the sample points of each bone inside the other's
                       polygon and inside the rectangle are counted; when
                       both bones have such points the image gradient (zero
                       everywhere here) ties and the first bone goes in
                       front (-1); otherwise the bone with fewer points goes
                       behind (+1 when the first has fewer), a tie in front
                       (-1)
"""
import sys

from shapely import wkt
from shapely.geometry import Point


def main():
    threshold = float(sys.argv[2])
    rect = None
    polys = {}
    valid_flag = {}
    samples = {}
    with open(sys.argv[1]) as f:
        for line in f:
            kind, rest = line.rstrip("\n").split(" ", 1)
            if kind == "R":
                rect = wkt.loads(rest)
            elif kind == "P":
                p, b, v, text = rest.split(" ", 3)
                key = (int(p), int(b))
                polys[key] = wkt.loads(text)
                valid_flag[key] = int(v) != 0
            elif kind == "S":
                p, b, x, y = rest.split()
                samples.setdefault((int(p), int(b)), []).append((float(x), float(y)))
    counting = {}
    for key in sorted(polys):
        counting[key] = valid_flag[key] and polys[key].intersects(rect)
        print("V %d %d %d" % (key[0], key[1], 1 if counting[key] else 0))
    persons = sorted({k[0] for k in polys})
    for p in persons:
        bones = sorted(b for (q, b) in polys if q == p and counting[(q, b)])
        for x in range(len(bones)):
            for y in range(x + 1, len(bones)):
                i, j = bones[x], bones[y]
                a, b = polys[(p, i)], polys[(p, j)]
                if not a.intersects(b):
                    continue
                prop = a.intersection(b).area / min(a.area, b.area)
                print("O %d %d %d %.17g" % (p, i, j, prop))
                if prop >= threshold:
                    decision = 0
                else:
                    def inside(bone, poly):
                        return sum(1 for (sx, sy) in samples.get((p, bone), [])
                                   if poly.covers(Point(sx, sy)) and rect.covers(Point(sx, sy)))
                    na, nb = inside(i, b), inside(j, a)
                    if na > 0 and nb > 0:
                        decision = -1
                    else:
                        decision = 1 if na < nb else -1
                print("D %d %d %d %d" % (p, i, j, decision))
    for x in range(len(persons)):
        for y in range(x + 1, len(persons)):
            c, d = persons[x], persons[y]
            pc = [polys[k] for k in polys if k[0] == c and counting[k]]
            pd = [polys[k] for k in polys if k[0] == d and counting[k]]
            if any(a.intersects(b) for a in pc for b in pd):
                print("Q %d %d" % (c, d))


main()
