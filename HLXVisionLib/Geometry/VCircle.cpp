#include "HLXVisionLib/Geometry/VCircle.h"

#include <algorithm>

namespace HLXVisionLib {

double VCircle::inq_dist(const VPoint2D& p) const
{
    return std::max(p.inq_dist(center) - radius, 0.0);
}

double VCircle::inq_signed_dist(const VPoint2D& p) const
{
    return p.inq_dist(center) - radius;
}

bool VCircle::inq_contains_point(const VPoint2D& p) const
{
    return inq_dist(p) == 0.0;
}

bool VCircle::inq_contains_point_strictly(const VPoint2D& p) const
{
    return inq_signed_dist(p) < 0.0;
}

bool VCircle::in_circle(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d)
{
    // With d at the origin the last term vanishes and the other three are
    // the expansion of the 3 x 3 determinant of the shifted points.
    const double ax = a.x - d.x, ay = a.y - d.y;
    const double bx = b.x - d.x, by = b.y - d.y;
    const double cx = c.x - d.x, cy = c.y - d.y;
    const double a2 = ax * ax + ay * ay;
    const double b2 = bx * bx + by * by;
    const double c2 = cx * cx + cy * cy;
    const double det = a2 * (bx * cy - by * cx) - b2 * (ax * cy - ay * cx) + c2 * (ax * by - ay * bx);
    return det > 0.0;
}

}  // namespace HLXVisionLib
