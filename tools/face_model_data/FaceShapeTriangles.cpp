#include "tools/face_model_data/FaceShapeTriangles.h"

#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Graphs/VConstrainedDelaunay.h"

#include <algorithm>
#include <cmath>

using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;

namespace FaceModelData {

bool FaceShapeTriangles::s_triangulate(const VPoint2DVec& points, const std::vector<int>& outline,
                                       std::vector<int>* corners)
{
    corners->clear();
    const int n = static_cast<int>(points.inq_no_points());
    if (n < 3) {
        VWarn("FaceShapeTriangles::s_triangulate -- fewer than three points\n");
        return false;
    }
    double x0 = points[0].x, x1 = x0, y0 = points[0].y, y1 = y0;
    for (int i = 0; i < n; ++i) {
        const VPoint2D& p = points[i];
        if (!p.inq_is_set() || !std::isfinite(p.x) || !std::isfinite(p.y)) {
            VWarn("FaceShapeTriangles::s_triangulate -- an unset or non-finite point\n");
            return false;
        }
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    for (int i = 0; i < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (std::hypot(points[i].x - points[j].x, points[i].y - points[j].y) <= 1e-6) {
                VWarn("FaceShapeTriangles::s_triangulate -- two points coincide\n");
                return false;
            }
    const int m = static_cast<int>(outline.size());
    for (int k = 0; k < m; ++k) {
        const int a = outline[k], b = outline[(k + 1) % m];
        if (a < 0 || a >= n || (m > 1 && a == b)) {
            VWarn("FaceShapeTriangles::s_triangulate -- an outline index is out of range or repeats\n");
            return false;
        }
    }

    // A quad far around the points, so that the hull edges are Delaunay
    // edges of the points alone.
    const double reach = 10.0 * std::max(x1 - x0, y1 - y0) + 1.0;
    HLXVisionLib::VConstrainedDelaunay cd(VPoint2D(x0 - reach, y0 - reach), VPoint2D(x1 + reach, y0 - reach),
                                          VPoint2D(x1 + reach, y1 + reach), VPoint2D(x0 - reach, y1 + reach));
    for (int i = 0; i < n; ++i)
        cd.add_point(points[i]);
    if (cd.inq_no_points() != n + 4) {
        VWarn("FaceShapeTriangles::s_triangulate -- the triangulation dropped a point\n");
        return false;
    }
    for (int k = 0; m > 1 && k < m; ++k)
        cd.add_edge(HLXVisionLib::VLineSegment2D(points[outline[k]], points[outline[(k + 1) % m]]));
    if (cd.inq_extra_points().inq_no_points() > 0) {
        VWarn("FaceShapeTriangles::s_triangulate -- the outline crosses itself\n");
        return false;
    }
    for (const HLXVisionLib::VMeshTriangle& t : cd.inq_all_triangles()) {
        int a = t.i0 - 4, b = t.i1 - 4, c = t.i2 - 4;
        if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n)
            continue;
        const double area2 = (points[b].x - points[a].x) * (points[c].y - points[a].y) -
                             (points[c].x - points[a].x) * (points[b].y - points[a].y);
        if (area2 == 0.0)
            continue;
        if (area2 < 0.0)
            std::swap(b, c);
        corners->insert(corners->end(), {a, b, c});
    }
    if (corners->empty()) {
        VWarn("FaceShapeTriangles::s_triangulate -- the points lie on one line\n");
        return false;
    }
    return true;
}

}  // namespace FaceModelData
