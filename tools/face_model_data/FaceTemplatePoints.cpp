#include "tools/face_model_data/FaceTemplatePoints.h"

#include "HLXVisionLib/Base/VWarn.h"

#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace FaceModelData {

namespace {

bool usable(const VPoint2D& p) { return p.inq_is_set() && std::isfinite(p.x) && std::isfinite(p.y); }

}  // namespace

VPoint2D FaceTemplatePoints::s_head_top(const VPoint2D& chin, const VPoint2D& forehead, const VPoint2D& iris_a,
                                        const VPoint2D& iris_b)
{
    if (!usable(chin) || !usable(forehead) || !usable(iris_a) || !usable(iris_b)) {
        VWarn("FaceTemplatePoints::s_head_top -- a point is unset or not finite\n");
        return VPoint2D();
    }
    const double ux = forehead.x - chin.x, uy = forehead.y - chin.y;
    const double up = std::hypot(ux, uy);
    const double iris = std::hypot(iris_b.x - iris_a.x, iris_b.y - iris_a.y);
    if (!(up > 0.0) || !(iris > 0.0)) {
        VWarn("FaceTemplatePoints::s_head_top -- the chin and forehead or the irises coincide\n");
        return VPoint2D();
    }
    const double length = head_length_cm * iris / iris_distance_cm;
    return VPoint2D(chin.x + length * ux / up, chin.y + length * uy / up);
}

std::vector<double> FaceTemplatePoints::s_outline_directions(const VPoint2DVec& points, const std::vector<int>& outline)
{
    const int n = static_cast<int>(points.inq_no_points());
    std::vector<double> out(2 * static_cast<std::size_t>(n), 0.0);
    const int m = static_cast<int>(outline.size());
    if (m < 3) {
        VWarn("FaceTemplatePoints::s_outline_directions -- the outline needs three points\n");
        return out;
    }
    for (int i : outline)
        if (i < 0 || i >= n || !usable(points[i])) {
            VWarn("FaceTemplatePoints::s_outline_directions -- an outline point is out of range, unset or not finite\n");
            return out;
        }
    // Twice the signed area, positive for a counter-clockwise chain (y up).
    double area2 = 0.0;
    for (int k = 0; k < m; ++k) {
        const VPoint2D& a = points[outline[k]];
        const VPoint2D& b = points[outline[(k + 1) % m]];
        area2 += a.x * b.y - b.x * a.y;
    }
    if (!(std::fabs(area2) > 0.0) || !std::isfinite(area2)) {
        VWarn("FaceTemplatePoints::s_outline_directions -- the outline encloses no area\n");
        return out;
    }
    const double side = area2 > 0.0 ? 1.0 : -1.0;
    std::vector<double> dirs(out.size(), 0.0);
    for (int k = 0; k < m; ++k) {
        const VPoint2D& before = points[outline[(k + m - 1) % m]];
        const VPoint2D& after = points[outline[(k + 1) % m]];
        const double tx = after.x - before.x, ty = after.y - before.y;
        const double t = std::hypot(tx, ty);
        if (!(t > 0.0)) {
            VWarn("FaceTemplatePoints::s_outline_directions -- an outline point's neighbours coincide\n");
            return out;
        }
        // Counter-clockwise, the outside is to the right of the way round.
        const std::size_t i = static_cast<std::size_t>(outline[k]);
        dirs[2 * i] = side * direction_length * ty / t;
        dirs[2 * i + 1] = -side * direction_length * tx / t;
    }
    return dirs;
}

}  // namespace FaceModelData
