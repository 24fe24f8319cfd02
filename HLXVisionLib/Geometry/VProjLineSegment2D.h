// VProjLineSegment2D: a plane segment in homogeneous coordinates: its two
// end points, its midpoint and the line through the end points, the last
// two computed once when the segment is made. Line detection and the
// vanishing-point estimate use it.
#pragma once

#include "HLXVisionLib/Geometry/VProjLine2D.h"
#include "HLXVisionLib/Geometry/VProjPoint2D.h"

#include <vector>

namespace HLXVisionLib {

class VIntrinsic;
class VLineSegment2D;
class VPoint2D;

class VProjLineSegment2D
{
public:
    // The midpoint warns when an end point is at infinity.
    VProjLineSegment2D(const VProjPoint2D& p, const VProjPoint2D& q);
    VProjLineSegment2D(const VPoint2D& p, const VPoint2D& q);
    explicit VProjLineSegment2D(const VLineSegment2D& s);

    VLineSegment2D convert_to_vlinesegment2d() const;
    // Between the two end points as plane points.
    double inq_length() const;
    double inq_squared_length() const;
    // The distance of the first end point from the line through the
    // midpoint and v: 0 when the segment lies on a line through v.
    double inq_consistency(const VProjPoint2D& v) const;
    // The join of the end points in normalised camera coordinates.
    VProjLine2D inq_normalised_line(const VIntrinsic& k) const;

    const VProjPoint2D& inq_point_1() const { return point_1; }
    const VProjPoint2D& inq_point_2() const { return point_2; }
    const VProjPoint2D& inq_middle_point() const { return middle_point; }
    const VProjLine2D& inq_line() const { return line; }

    // The meet of the two segments' lines, not normalised.
    static VProjPoint2D inq_vanishing_point(const VProjLineSegment2D& s, const VProjLineSegment2D& t);
    // The direction v of length 1 that minimises the squared dot products
    // with the segments' unit-coefficient lines in normalised camera
    // coordinates; mapped back through k unless normalised is set. Segments
    // whose end points coincide carry no line and are left out; without a
    // usable segment the result warns and is (0, 0, 0).
    static VProjPoint2D inq_vanishing_point(const std::vector<VProjLineSegment2D>& segments, const VIntrinsic& k,
                                            bool normalised);

private:
    VProjPoint2D point_1;
    VProjPoint2D point_2;
    VProjPoint2D middle_point;
    VProjLine2D line;
};

}  // namespace HLXVisionLib
