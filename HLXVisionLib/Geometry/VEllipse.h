// VEllipse: the ellipse inscribed in a rotated rectangle. Like VRect it is
// two full axis lengths, an angle (radians, of the first axis from the x
// axis) and a centre; the rectangle built from those values is its bounding
// box. In the ellipse frame of inq_point_in_ellipse_coord the ellipse is the
// circle of radius 0.5 about the origin.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <vector>

namespace HLXVisionLib {

class VArray;
class VCircle;
class VContour;
class VFile;
class VLineSegment2D;
class VRect;
class VTransform2DAff;

class VEllipse
{
public:
    // Both axes 0, angle 0, centre (0, 0) set.
    VEllipse() : centre(0.0, 0.0) {}
    VEllipse(const VPoint2D& c, double a, double b, double ang) { set(c, a, b, ang); }
    // The rectangle's width, height, angle and centre.
    explicit VEllipse(const VRect& r);
    // Both axes twice the radius, angle 0.
    explicit VEllipse(const VCircle& c);
    // ua and ub are the semi-axis vectors.
    VEllipse(const VPoint2D& c, const VPoint2D& ua, const VPoint2D& ub) { set(c, ua, ub); }
    // The outline p' m p = 1 about c of the 2 x 2 matrix m; the first axis
    // follows the larger singular value. Another shape warns and gives the
    // default ellipse about c.
    VEllipse(const VPoint2D& c, const VArray& m);
    explicit VEllipse(const VArray& m);

    void set(const VPoint2D& c, double a, double b, double ang);
    void set(const VPoint2D& c, const VPoint2D& ua, const VPoint2D& ub);

    VRect inq_bounding_box() const;
    // The boundary counts as inside.
    bool inq_contains_point(const VPoint2D& p) const;
    VPoint2D inq_point_in_ellipse_coord(const VPoint2D& p) const;
    VPoint2D inq_point_in_image_coord(const VPoint2D& q) const;
    // Image coordinates to the ellipse frame.
    VTransform2DAff inq_coord_transform() const;

    void rescale(double s);
    VEllipse inq_rescale(double s) const;
    double inq_area() const;

    // n outline points from the end of the first axis, turning towards the
    // second; n = 0 gives none.
    std::vector<VPoint2D> inq_points(unsigned int n) const;
    // The closed polygon of inq_points(n): n segments, the last one back to
    // the first point.
    std::vector<VLineSegment2D> inq_line_segments(unsigned int n) const;
    VContour inq_contour(unsigned int n) const;

    // Areas summed over a mesh constrained by n outline segments of each
    // ellipse.
    double inq_union_area(const VEllipse& other, int n) const;
    double inq_intersection_area(const VEllipse& other, int n) const;
    // Intersection over union with 100 segments each.
    double inq_overlap_measure(const VEllipse& other) const;
    bool inq_is_equal(const VEllipse& other) const;

    // The centre as a point record, then axis_a, axis_b, angle. Every field
    // is attempted; true only when all four were transferred.
    bool write(VFile* file) const;
    bool read(VFile* file);

    double axis_a = 0.0;
    double axis_b = 0.0;
    double angle = 0.0;
    VPoint2D centre;
};

}  // namespace HLXVisionLib
