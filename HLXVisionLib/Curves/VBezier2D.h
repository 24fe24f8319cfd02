// VBezier2D: one plane cubic Bezier segment of the control points p0 .. p3
// (p0 and p3 its ends), evaluated per coordinate through VBezier1D; the
// geometric queries of the curves work segment by segment on this type.
//
// deCasteljau (global) evaluates a Bezier curve of any degree and gives the
// control points of its two halves.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

namespace HLXVisionLib {

class VBezier1D;
class VCircle;
class VLineSegment2D;
class VRect;

class VBezier2D
{
public:
    // Four unset points at the origin.
    VBezier2D() = default;
    VBezier2D(const VPoint2D& q0, const VPoint2D& q1, const VPoint2D& q2, const VPoint2D& q3)
        : p0(q0), p1(q1), p2(q2), p3(q3)
    {
    }
    // Exactly four points, else a warning and the default segment.
    explicit VBezier2D(const VPoint2DVec& points);

    VBezier1D inq_bezier_x() const;
    VBezier1D inq_bezier_y() const;
    // Set; t outside [0, 1] is clipped by each coordinate with a warning.
    VPoint2D inq_position(double t) const;
    // The axis-aligned box of the exact extremes of both coordinates.
    VRect inq_bounding_box() const;

    // Breadth-first search over ten intervals halved down to 0.01; it stops
    // at an interval end within 1.0 of p. -1 when the queue runs dry.
    double inq_nearest_parameter(const VPoint2D& p) const;
    VPoint2D inq_nearest_position(const VPoint2D& p) const;
    double inq_distance_to_curve(const VPoint2D& p) const;
    // Eleven samples, then a ternary search down to the tolerance; a
    // tolerance that is not positive warns and gives false.
    bool inq_overlaps_circle(const VCircle& c, double tolerance) const;
    // The crossings with s, in the order of their parameters' roots.
    std::vector<VPoint2D> inq_intersections(const VLineSegment2D& s) const;
    // The smallest distance from s to the sides of the control polygon.
    double inq_upper_bound_dist(const VLineSegment2D& s) const;
    // The point nearest to s by sampling and a ternary search down to the
    // tolerance; a tolerance that is not positive warns and gives an unset
    // point.
    VPoint2D inq_closest_point(const VLineSegment2D& s, double tolerance) const;
    // Crossings of two segments by subdivision down to boxes below 0.1; a
    // crossing near a split can come twice. Coincident stretches longer than
    // a few thousand units are reported at a coarser size.
    VPoint2DVec inq_intersections(const VBezier2D& other) const;
    // The same, comparing at most *pairs pairs of pieces (and never more
    // than the search above); what it compared is taken from *pairs, which
    // can go below 0 by the last level's comparisons.
    VPoint2DVec inq_intersections(const VBezier2D& other, long* pairs) const;
    // The pairs of pieces one crossing search above compares at most.
    static long inq_max_split_pairs();

    // first runs from p0 to B(t), second from B(t) to p3.
    void split(double t, VBezier2D* first, VBezier2D* second) const;
    // The piece between the parameters a and b (extrapolated outside
    // [0, 1]).
    VBezier2D inq_sub_curve(double a, double b) const;

    VPoint2D p0;
    VPoint2D p1;
    VPoint2D p2;
    VPoint2D p3;

private:
    void collect_intersections(const VBezier2D& other, int depth, long* budget, VPoint2DVec* out) const;
};

}  // namespace HLXVisionLib

// The point at t of the Bezier curve of the control points; appends the
// first half's control points from its start to left and the second
// half's from its end to right. An empty list warns and gives an unset
// point.
HLXVisionLib::VPoint2D deCasteljau(double t, const HLXVisionLib::VPoint2DVec& points,
                                   HLXVisionLib::VPoint2DVec* left, HLXVisionLib::VPoint2DVec* right);
