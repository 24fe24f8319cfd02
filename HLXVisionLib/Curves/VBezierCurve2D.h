// VBezierCurve2D: a plane piecewise cubic Bezier curve of an x and a y
// VBezierCurve1D sharing the parameter t in [0, n]; the control-point form
// of VCubicSplineCurve2D, which answers its crossing, nearest-point,
// circle and transform queries through this type.
//
// The single-crossing searches (inq_one_intersection, inq_closest_point)
// keep the segment of their last success as a hint for the next call, so a
// curve must not be searched from two threads at once.
#pragma once

#include "HLXVisionLib/Curves/VBezier2D.h"
#include "HLXVisionLib/Curves/VBezierCurve1D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <vector>

namespace HLXVisionLib {

class VArray;
class VContour;
class VCubicSplineCurve2D;
class VLineSegment2D;
class VRect;
class VTransform2DBase;
class VXmlDoc;
class VXmlNode;

class VBezierCurve2D
{
public:
    VBezierCurve2D() = default;
    // Two rows (x, then y), one column per point, fitted as interpolating
    // splines.
    VBezierCurve2D(const VArray& data, bool closed);
    VBezierCurve2D(const std::vector<VPoint2D>& points, bool closed);
    VBezierCurve2D(const VPoint2DVec& points, bool closed);
    explicit VBezierCurve2D(const VContour& contour);
    explicit VBezierCurve2D(const VCubicSplineCurve2D& spline);

    // Anything but two rows warns and changes nothing.
    void set(const VArray& data, bool closed);
    void set(const std::vector<VPoint2D>& points, bool closed);

    unsigned int inq_no_segments() const { return curve_x.inq_no_segments(); }
    bool inq_closed() const { return closed; }
    const VBezierCurve1D& inq_curve_x() const { return curve_x; }
    const VBezierCurve1D& inq_curve_y() const { return curve_y; }
    int inq_intersection_hint() const { return intersection_hint; }

    // Segment i, its points set; out of range the coordinate curves' warnings
    // and a segment of zeros.
    VBezier2D inq_bezier2D(unsigned int i) const;
    VBezier2D inq_segment(unsigned int i) const { return inq_bezier2D(i); }
    void set_bezier2D(unsigned int i, const VBezier2D& bezier);
    std::vector<VBezier2D> inq_segments() const;
    // P0, P1, P2 of every segment, then P3 of the last: 3n + 1 points; a
    // single unset (0, 0) without segments.
    VPoint2DVec inq_bezier_points() const;
    // Exactly 3n + 1 points, else a warning and no change.
    void set_bezier_points(const VPoint2DVec& points);
    VPoint2D inq_position(double t) const;

    // Best-first over the segments' boxes. A curve without segments warns
    // and gives -1 (an unset point for the position).
    double inq_nearest_parameter(const VPoint2D& p) const;
    VPoint2D inq_nearest_position(const VPoint2D& p) const;
    // The largest double for a curve without segments.
    double inq_distance_to_curve(const VPoint2D& p) const;
    VRect inq_bounding_box(int i) const;
    // The open piece between a and b; it keeps the hint.
    VBezierCurve2D inq_sub_curve(double a, double b) const;
    // Every crossing, segment by segment; one at a joint can come twice.
    std::vector<VPoint2D> inq_intersections(const VLineSegment2D& s) const;
    // The first crossing found, searching outwards from the hint.
    VPoint2D inq_one_intersection(const VLineSegment2D& s);
    // A crossing, else the curve point nearest to s; a tolerance that is not
    // positive warns and gives an unset point.
    VPoint2D inq_closest_point(const VLineSegment2D& s, double tolerance);
    // Crossings of every pair of segments, duplicates removed per pair. The
    // whole search compares at most one segment pair's budget of pieces for
    // each segment of either curve, and at most four pairs' budgets;
    // pairs searched once it is spent are reported at the size they have.
    VPoint2DVec inq_intersections(const VBezierCurve2D& other) const;
    // Maps the control points (exact for linear transforms).
    void transform(const VTransform2DBase* t);

    // Element "BezierCurve2D" with "closed" and the x and y curves' elements.
    VXmlNode write_to_xml(VXmlDoc& doc) const;
    // Coordinate curves of different lengths warn and give false and no
    // segments.
    bool read_from_xml(VXmlNode& node);

private:
    bool closed = false;
    VBezierCurve1D curve_x;
    VBezierCurve1D curve_y;
    int intersection_hint = -1;
};

}  // namespace HLXVisionLib
