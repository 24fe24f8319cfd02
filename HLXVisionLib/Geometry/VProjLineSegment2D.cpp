/*
 * Builds plane segments from homogeneous end points and estimates vanishing points from them. Two
 * constructors delegate to the first, which derives the midpoint and the line. The estimate over
 * many segments takes each line through inq_normalised_line and solves a 3 x 3 eigenproblem.
 */
#include "HLXVisionLib/Geometry/VProjLineSegment2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Transforms/VIntrinsic.h"

#include <cmath>

namespace HLXVisionLib {

VProjLineSegment2D::VProjLineSegment2D(const VProjPoint2D& p, const VProjPoint2D& q)
    : point_1(p), point_2(q), middle_point(p.inq_middle_point(q)), line(p.inq_line(q))
{
}

VProjLineSegment2D::VProjLineSegment2D(const VPoint2D& p, const VPoint2D& q)
    : VProjLineSegment2D(VProjPoint2D(p), VProjPoint2D(q))
{
}

VProjLineSegment2D::VProjLineSegment2D(const VLineSegment2D& s)
    : VProjLineSegment2D(VProjPoint2D(s.point_1), VProjPoint2D(s.point_2))
{
}

VLineSegment2D VProjLineSegment2D::convert_to_vlinesegment2d() const
{
    return VLineSegment2D(point_1.convert_to_vpoint2d(), point_2.convert_to_vpoint2d());
}

double VProjLineSegment2D::inq_squared_length() const
{
    const VPoint2D a = point_1.convert_to_vpoint2d();
    const VPoint2D b = point_2.convert_to_vpoint2d();
    const double dx = b.x - a.x, dy = b.y - a.y;
    return dx * dx + dy * dy;
}

double VProjLineSegment2D::inq_length() const
{
    return std::sqrt(inq_squared_length());
}

double VProjLineSegment2D::inq_consistency(const VProjPoint2D& v) const
{
    // One end point is enough: the midpoint lies on the line, so the other end is equally far away
    // on the opposite side.
    return middle_point.inq_line(v).inq_distance(point_1);
}

VProjLine2D VProjLineSegment2D::inq_normalised_line(const VIntrinsic& k) const
{
    return k.apply_inverse(point_1).inq_line(k.apply_inverse(point_2));
}

VProjPoint2D VProjLineSegment2D::inq_vanishing_point(const VProjLineSegment2D& s, const VProjLineSegment2D& t)
{
    return s.line.inq_intersection(t.line);
}

VProjPoint2D VProjLineSegment2D::inq_vanishing_point(const std::vector<VProjLineSegment2D>& segments,
                                                     const VIntrinsic& k, bool normalised)
{
    std::vector<VProjLine2D> lines;
    lines.reserve(segments.size());
    for (const VProjLineSegment2D& s : segments) {
        const VProjLine2D l = s.inq_normalised_line(k);
        // Coinciding end points give the triple (0, 0, 0), which has no unit form. The isfinite
        // test also drops lines spoiled by infinity or NaN.
        const double n = l.a * l.a + l.b * l.b + l.c * l.c;
        if (n > 0.0 && std::isfinite(n))
            lines.push_back(l);
    }
    if (lines.empty()) {
        VWarn("VProjLineSegment2D::inq_vanishing_point -- no segment with a line to estimate from\n");
        return VProjPoint2D();
    }
    VArray A(3, static_cast<unsigned int>(lines.size()));
    for (unsigned int i = 0; i < lines.size(); ++i) {
        *A.inq_data_ptr(0, i) = lines[i].a;
        *A.inq_data_ptr(1, i) = lines[i].b;
        *A.inq_data_ptr(2, i) = lines[i].c;
    }
    // The length of a join depends on how far apart its points are, so unit columns give the
    // segments equal weight.
    A.normalise_columns_euclidean();
    // M is the sum of l l^T over the lines, so v^T M v is the sum of squared dot products that v
    // has to minimise.
    const VArray M = A * A.inq_transpose();
    const VArray E = M.inq_eigenvectors(nullptr, 0);
    if (E.inq_no_rows() < 3 || E.inq_no_cols() < 3)
        return VProjPoint2D();
    // The minimiser is the eigenvector of the smallest eigenvalue, taken here from row 2 of E.
    const VProjPoint2D v(E.inq_new(2, 0), E.inq_new(2, 1), E.inq_new(2, 2));
    return normalised ? v : k.apply(v);
}

}  // namespace HLXVisionLib
