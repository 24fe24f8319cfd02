// VCircle: a circle of a centre and a radius, with distance and containment
// queries, outline points, crossings with segments, contours and
// rectangles, the in-circle test of the constrained Delaunay triangulation
// and painting into layer 0 of 8-bit images. A pixel (row, column) is taken
// at the point (column, row).
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <vector>

namespace HLXVisionLib {

class VArray;
class VArrayInt;
class VContour;
class VImage;
class VLineSegment2D;
class VLineSegment2DVec;
class VPoint2DVec;
class VRect;

class VCircle
{
public:
    // Radius 0 at the origin, the centre set.
    VCircle() : center(0.0, 0.0) {}
    VCircle(const VPoint2D& c, double r) : radius(r), center(c) {}
    // The circle through three points: the meet of two perpendicular
    // bisectors. Collinear points give the unset centre (0, 0) and its
    // distance to p1 as the radius.
    VCircle(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3);

    void set(const VPoint2D& c, double r)
    {
        center = c;
        radius = r;
    }
    VRect inq_bounding_box() const;
    double inq_dist(const VPoint2D& p) const;
    double inq_signed_dist(const VPoint2D& p) const;
    // The distance from the centre is at most the radius.
    bool inq_contains_point(const VPoint2D& p) const;
    bool inq_contains_point_strictly(const VPoint2D& p) const;
    void rescale(double s) { radius *= s; }
    VCircle inq_rescale(double s) const { return VCircle(center, radius * s); }
    double inq_area() const;
    double inq_topmost() const { return center.y - radius; }
    double inq_bottommost() const { return center.y + radius; }
    double inq_leftmost() const { return center.x - radius; }
    double inq_rightmost() const { return center.x + radius; }

    // n points at half the radius from the centre, counter-clockwise in the
    // (x, y) frame from angle 0; coordinates within 1e-10 of an integer
    // offset are snapped to it.
    std::vector<VPoint2D> inq_points(unsigned int n) const;
    // The closed chain through inq_points(n); empty for n = 0.
    VLineSegment2DVec inq_line_segments(unsigned int n) const;
    VContour inq_contour(unsigned int n) const;

    // Where the segment crosses the circle: parameters t within
    // (-tolerance, 1 + tolerance), the larger root first.
    VPoint2DVec inq_boundary_intersection_with_line_segment(const VLineSegment2D& s, double tolerance) const;
    // The crossings of every segment of the contour in order; distances, when
    // given, gets one row per crossing: its distance to its segment.
    VPoint2DVec inq_boundary_intersection_with_contour(const VContour& c, double tolerance, VArray* distances) const;
    // The rectangle contains the centre or one of its edges crosses the
    // circle.
    bool inq_intersects_rect(const VRect& r) const;
    // Row 0 (first row, last row), then for each row from the first up to the
    // last but one its (left, right) columns, clipped to r when r's centre is
    // set. A row the circle does not reach gets (trunc(x), trunc(x)) of the
    // centre x. Non-finite values, or more than 2^24 rows, warn and give an
    // empty array.
    VArrayInt inq_valid_row_indices(const VRect& r) const;
    // The points of c inside the circle, with the crossing towards an inside
    // neighbour in place of an outside point; the closing segment of a
    // closed contour is not looked at.
    VContour inq_contour_within_circle(const VContour& c) const;

    // |a|² A(b,c,d) - |b|² A(a,c,d) + |c|² A(a,b,d) - |d|² A(a,b,c) > 0,
    // A twice the signed triangle area: for a, b, c counter-clockwise (y up)
    // d lies strictly inside their circle. No tolerance; evaluated about d,
    // which leaves the value unchanged and keeps large coordinates exact
    // longer.
    static bool in_circle(const VPoint2D& a, const VPoint2D& b, const VPoint2D& c, const VPoint2D& d);

    // Layer 0 of the image over the circle's pixels: painted (truncated
    // bounds, rows in parallel), added to or subtracted from with saturation
    // (ceiling and floor bounds). Only pixels inside the image are written;
    // a circle with a non-finite field paints nothing.
    void paint_circle(VImage* image, unsigned char value) const;
    void add_circle(VImage* image, unsigned char value) const;
    void subtract_circle(VImage* image, unsigned char value) const;

    double radius = 0.0;
    VPoint2D center;
};

}  // namespace HLXVisionLib
