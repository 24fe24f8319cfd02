/*
 * Turns the derivative planes gx and gy into edge strengths for a direction. A point query maps
 * the point through transform, samples both planes there and hands the pair to strength; the
 * whole-map query runs strength on the stored elements directly. Nothing here fills the planes.
 */
#include "HLXVisionLib/Processing/VEdgeMapBase.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <cmath>

namespace HLXVisionLib {

VEdgeMapBase::VEdgeMapBase() : transform(std::make_unique<VTransform2DSim>(0.0, 1.0, 0.0, 0.0)) {}

VEdgeMapBase::~VEdgeMapBase() = default;

double VEdgeMapBase::strength(double a, double b, double angle)
{
    const double magnitude = std::sqrt(a * a + b * b);
    const double phi = std::atan2(b + 1e-10, a);
    double d = VAngleAbsDiffZeroPi(angle, phi);
    // Opposite directions give the same strength: for (3, 4), angle 0 and angle pi both end at d =
    // 0.927 and 0.6 * 5 = 3.
    if (d > M_PI / 2)
        d = M_PI - d;
    return std::cos(d) * magnitude;
}

double VEdgeMapBase::inq_edge_strength(const VPoint2D& point, double angle) const
{
    const VPoint2D q = transform->apply(point);
    // Tested before the casts, since converting a double beyond int's range is undefined.
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || std::fabs(q.x) > 1e9 || std::fabs(q.y) > 1e9)
        return 0.0;
    const int row = static_cast<int>(q.y), col = static_cast<int>(q.x);
    if (!gx.inq_pos_is_valid(row, col))
        return 0.0;
    const double a = gx.inq_bilin_clip(q, 0);
    const double b = gy.inq_bilin_clip(q, 0);
    const double s = strength(a, b, angle);
    return std::isfinite(s) ? s : 0.0;
}

double VEdgeMapBase::inq_edge_strength(const VPoint2D& point, const VPoint2D& direction) const
{
    return inq_edge_strength(point, std::atan2(direction.y, direction.x));
}

VArray VEdgeMapBase::inq_edge_strength(const VPoint2D& direction) const
{
    const double angle = std::atan2(direction.y, direction.x);
    VPrint("Angle from horz change = %f\n", angle);
    // Copied for its size; gy must match it, as one index runs over both.
    VArray out(gx);
    const double* a = gx.inq_data_ptr();
    const double* b = gy.inq_data_ptr();
    double* o = out.inq_data_ptr();
    for (size_t i = 0, n = out.inq_no_elements(); i < n; ++i)
        o[i] = strength(a[i], b[i], angle);
    return out;
}

}  // namespace HLXVisionLib
