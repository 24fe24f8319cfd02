#include "HLXVisionLib/Geometry/VProjLine2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VProjPoint2D.h"

#include <cmath>

namespace HLXVisionLib {

VProjLine2D::VProjLine2D(const VProjPoint2D& p, const VProjPoint2D& q)
{
    *this = p.inq_line(q);
}

void VProjLine2D::set(double la, double lb, double lc)
{
    a = la;
    b = lb;
    c = lc;
}

void VProjLine2D::set(const VPoint2D& p, double slope)
{
    a = slope;
    b = -1.0;
    c = p.y - slope * p.x;
}

double VProjLine2D::inq_distance(const VProjPoint2D& p) const
{
    return std::fabs(a * p.x + b * p.y + c * p.w) / std::sqrt(a * a + b * b);
}

VProjPoint2D VProjLine2D::inq_intersection(const VProjLine2D& l) const
{
    return VProjPoint2D(*this, l);
}

VArray VProjLine2D::inq_coordinates() const
{
    const double v[3] = {a, b, c};
    return VArray(v, 3u);
}

double VProjLine2D::inq_angle(const VProjLine2D& l) const
{
    // The same angle as acos |n1 . n2| of the unit normals, without acos's
    // loss of precision next to parallel lines.
    return std::atan2(std::fabs(a * l.b - b * l.a), std::fabs(a * l.a + b * l.b));
}

}  // namespace HLXVisionLib
