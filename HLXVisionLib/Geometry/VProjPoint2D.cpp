/*
 * Joins points, meets lines and converts between homogeneous and plane coordinates, dividing by w
 * only where a plane point is wanted.
 */
#include "HLXVisionLib/Geometry/VProjPoint2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VProjLine2D.h"

namespace HLXVisionLib {

VProjPoint2D::VProjPoint2D(const VPoint2D& p) : x(p.x), y(p.y), w(1.0) {}

// Parallel lines meet at w = 0: x = 1 and x = 3, as (1, 0, -1) and (1, 0, -3), give the direction
// (0, 2, 0).
VProjPoint2D::VProjPoint2D(const VProjLine2D& l, const VProjLine2D& m)
    : x(l.b * m.c - l.c * m.b), y(l.c * m.a - l.a * m.c), w(l.a * m.b - l.b * m.a)
{
}

VProjLine2D VProjPoint2D::inq_line(const VProjPoint2D& q) const
{
    // (0, 0, 1) and (1, 0, 1) give (0, 1, 0), the line y = 0.
    return VProjLine2D(y * q.w - w * q.y, w * q.x - x * q.w, x * q.y - y * q.x);
}

VProjPoint2D VProjPoint2D::inq_middle_point(const VProjPoint2D& q) const
{
    if (w == 0.0 || q.w == 0.0)
        VWarn("VProjPoint2D::inq_middle_point -- middle point only defined to points not at infinity\n");
    return VProjPoint2D((x / w + q.x / q.w) / 2.0, (y / w + q.y / q.w) / 2.0, 1.0);
}

VPoint2D VProjPoint2D::convert_to_vpoint2d() const
{
    if (w == 0.0)
        return VPoint2D();
    return VPoint2D(x / w, y / w);
}

void VProjPoint2D::normalise()
{
    if (w == 0.0)
        return;
    x /= w;
    y /= w;
    w = 1.0;
}

VArray VProjPoint2D::to_v_array() const
{
    const double v[3] = {x, y, w};
    return VArray(v, 3u);
}

}  // namespace HLXVisionLib
