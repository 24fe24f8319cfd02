/*
 * Computes areas, orientation, containment and barycentric coordinates for a triangle given by
 * three corners. Point location runs from inq_index_of_triangle through inq_contains to
 * inq_barycentric, whose result inq_valid_barycentric judges. Nothing is cached, so corners
 * changed by set or apply_transformation count from the next query on. Containment does not depend
 * on the corners' turning direction, since the coordinates are ratios of signed areas.
 */
#include "HLXVisionLib/Geometry/VTriangle.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VEllipse.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DBase.h"

#include <cmath>

namespace HLXVisionLib {

void VTriangle::set(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c)
{
    c1 = a;
    c2 = b;
    c3 = c;
}

void VTriangle::apply_transformation(const VTransform2DBase* t)
{
    c1 = t->apply(c1);
    c2 = t->apply(c2);
    c3 = t->apply(c3);
}

double VTriangle::inq_area() const
{
    return std::fabs((c2.y - c1.y) * (c1.x - c3.x) - (c3.y - c1.y) * (c1.x - c2.x)) * 0.5;
}

double VTriangle::inq_area2() const
{
    return (c3.y - c1.y) * (c2.x - c1.x) - (c3.x - c1.x) * (c2.y - c1.y);
}

bool VTriangle::inq_clockwise() const
{
    const VPoint2D p = c2 - c1;
    const VPoint2D q = c3 - c2;
    const VPoint2D r = c1 - c3;
    // This shoelace sum runs over the edge vectors, not the corners, and equals -3 times
    // inq_area2(): the default corners give -1 - 2 + 0 = -3, so false.
    return (p.y + r.y) * (p.x - r.x) + (q.y + p.y) * (q.x - p.x) + (r.y + q.y) * (r.x - q.x) > 0;
}

bool VTriangle::inq_in_rect(const VRect& r) const
{
    // A rectangle is convex, so holding the three corners means holding the whole triangle.
    return c1.inq_in_rect(r) && c2.inq_in_rect(r) && c3.inq_in_rect(r);
}

bool VTriangle::inq_in_ellipse(const VEllipse& e) const
{
    return c1.inq_in_ellipse(e) && c2.inq_in_ellipse(e) && c3.inq_in_ellipse(e);
}

VPoint3D VTriangle::inq_barycentric(const VPoint2D& p) const
{
    // d is twice the signed area, 0 for collinear corners. With the default corners, (0.25, 0.25)
    // gives d = 1 and (0.5, 0.25, 0.25).
    const double d = (c2.y - c3.y) * (c1.x - c3.x) + (c3.x - c2.x) * (c1.y - c3.y);
    const double l1 = ((c2.y - c3.y) * (p.x - c3.x) + (c3.x - c2.x) * (p.y - c3.y)) / d;
    const double l2 = ((c3.y - c1.y) * (p.x - c3.x) + (c1.x - c3.x) * (p.y - c3.y)) / d;
    return VPoint3D(l1, l2, 1.0 - l1 - l2);
}

bool VTriangle::inq_valid_barycentric(const VPoint3D& b)
{
    // NaN coordinates (a degenerate triangle) fail every comparison.
    return b.x >= 0 && b.x <= 1 && b.y >= 0 && b.y <= 1 && b.z >= 0 && b.z < 1;
}

bool VTriangle::inq_contains(const VPoint2D& p) const
{
    const double d = (c2.y - c3.y) * (c1.x - c3.x) + (c3.x - c2.x) * (c1.y - c3.y);
    if (d == 0)
        return false;
    return inq_valid_barycentric(inq_barycentric(p));
}

VPoint2D VTriangle::inq_point_from_barycentric(const VPoint3D& b) const
{
    return VPoint2D(c1.x * b.x + c2.x * b.y + c3.x * b.z, c1.y * b.x + c2.y * b.y + c3.y * b.z);
}

int VTriangle::inq_index_of_triangle(const std::vector<VTriangle>& triangles, const VPoint2D& p)
{
    // Where triangles share a point, the lowest index wins, so the order of the vector matters.
    for (size_t i = 0; i < triangles.size(); ++i)
        if (triangles[i].inq_contains(p))
            return static_cast<int>(i);
    return -1;
}

void VTriangle::print() const
{
    VPrint("Point 1: %3.3f, %3.3f\n", c1.x, c1.y);
    VPrint("Point 2: %3.3f, %3.3f\n", c2.x, c2.y);
    VPrint("Point 3: %3.3f, %3.3f\n", c3.x, c3.y);
    VPrint(inq_clockwise() ? "Clockwise\n" : "Anti-Clockwise\n");
    VPrint("Area = %3.3f\n", inq_area());
}

}  // namespace HLXVisionLib
