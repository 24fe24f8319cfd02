"""Whether rings are simple, through Shapely (GEOS).

Reads the file named on the command line, one ring a line: R <index> then
x y pairs. Prints "S <index> 0|1 <area>" for each: whether the ring is
simple (no two edges meet but neighbours at their shared point) and the
area of the polygon it bounds (0 for a ring that is not simple).
"""
import sys

from shapely.geometry import LinearRing, Polygon


def main():
    with open(sys.argv[1]) as f:
        for line in f:
            parts = line.split()
            if not parts or parts[0] != "R":
                continue
            index = parts[1]
            values = [float(v) for v in parts[2:]]
            points = list(zip(values[0::2], values[1::2]))
            ring = LinearRing(points)
            simple = ring.is_simple
            area = Polygon(points).area if simple else 0.0
            print("S %s %d %.17g" % (index, 1 if simple else 0, area))


if __name__ == "__main__":
    main()
