// VTriangle: the plane triangle of the meshes, corners 1 to 3; by default
// (0, 0), (1, 0), (0, 1). The corners' set flags are kept but not
// consulted: every computation reads the coordinates.
//
// Containment is barycentric with lambda1 and lambda2 in [0, 1] and
// lambda3 in [0, 1): corners 1 and 2 are contained, corner 3 is not, so a
// point on an edge shared by two mesh triangles belongs to one of them
// more often than to both. A degenerate triangle contains no point.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint3D.h"

#include <vector>

namespace HLXVisionLib {

class VEllipse;
class VRect;
class VTransform2DBase;

class VTriangle
{
public:
    VTriangle() : c1(0, 0), c2(1, 0), c3(0, 1) {}
    VTriangle(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c) : c1(a), c2(b), c3(c) {}

    void set(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c);
    void set_corner1(const VPoint2D& p) { c1 = p; }
    void set_corner2(const VPoint2D& p) { c2 = p; }
    void set_corner3(const VPoint2D& p) { c3 = p; }
    VPoint2D inq_corner1() const { return c1; }
    VPoint2D inq_corner2() const { return c2; }
    VPoint2D inq_corner3() const { return c3; }
    std::vector<VPoint2D> inq_corners() const { return {c1, c2, c3}; }

    // Each corner replaced, in order, by t->apply(corner).
    void apply_transformation(const VTransform2DBase* t);
    bool operator==(const VTriangle& t) const { return c1 == t.c1 && c2 == t.c2 && c3 == t.c3; }
    bool operator!=(const VTriangle& t) const { return !(*this == t); }

    // The unsigned area.
    double inq_area() const;
    // Twice the signed area: positive when the corners run counter-clockwise
    // with y up (clockwise on the screen).
    double inq_area2() const;
    // True when inq_area2() is negative (up to rounding).
    bool inq_clockwise() const;
    bool inq_in_rect(const VRect& r) const;
    // All three corners inside, tested from corner 1 on.
    bool inq_in_ellipse(const VEllipse& e) const;

    // (lambda1, lambda2, lambda3), set; a degenerate triangle gives non-
    // finite coordinates.
    VPoint3D inq_barycentric(const VPoint2D& p) const;
    bool inq_contains(const VPoint2D& p) const;
    static bool inq_valid_barycentric(const VPoint3D& b);
    VPoint2D inq_point_from_barycentric(const VPoint3D& b) const;
    // The first triangle containing p, or -1.
    static int inq_index_of_triangle(const std::vector<VTriangle>& triangles, const VPoint2D& p);

    void print() const;

private:
    VPoint2D c1;
    VPoint2D c2;
    VPoint2D c3;
};

}  // namespace HLXVisionLib
