// VCircle: a circle of a centre and a radius, with the containment queries
// and the in-circle test of the constrained Delaunay triangulation.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

namespace HLXVisionLib {

class VCircle
{
public:
    // Radius 0 at the origin, the centre set.
    VCircle() : center(0.0, 0.0) {}
    VCircle(const VPoint2D& c, double r) : radius(r), center(c) {}

    void set(const VPoint2D& c, double r)
    {
        center = c;
        radius = r;
    }
    double inq_dist(const VPoint2D& p) const;
    double inq_signed_dist(const VPoint2D& p) const;
    // The distance from the centre is at most the radius.
    bool inq_contains_point(const VPoint2D& p) const;
    bool inq_contains_point_strictly(const VPoint2D& p) const;

    // |a|² A(b,c,d) - |b|² A(a,c,d) + |c|² A(a,b,d) - |d|² A(a,b,c) > 0,
    // A twice the signed triangle area: for a, b, c counter-clockwise (y up)
    // d lies strictly inside their circle. No tolerance; evaluated about d,
    // which leaves the value unchanged and keeps large coordinates exact
    // longer.
    static bool in_circle(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d);

    double radius = 0.0;
    VPoint2D center;
};

}  // namespace HLXVisionLib
