// VPreparedPolygon: a contour prepared once for many polygon queries. It
// keeps the contour's extent, and makes when first needed the Boost polygon
// to_boost_polygon gives (its orientation decided once), the segments with
// the boxes their crossing test compares, and the area.
//
// Every query gives exactly what the VContour operation of the same name
// gives (VContour's operations are built on this class); the extent only
// spares work whose answer it already knows. The prepared form refers to the
// contour: the contour must outlive it and stay unchanged. The parts made on
// first use are not guarded: one thread prepares, or each thread has its own.
#pragma once

#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"

#include <vector>

namespace HLXVisionLib {

class VPreparedPolygon
{
public:
    // No contour: no points, open; overlaps nothing and holds nothing.
    VPreparedPolygon() = default;
    explicit VPreparedPolygon(const VContour& contour);

    const VContour* inq_contour() const { return contour; }
    bool inq_has_points() const { return contour != nullptr && contour->inq_no_points() > 0; }
    bool inq_closed() const { return contour != nullptr && contour->inq_closed(); }

    // to_boost_polygon of a closed contour; empty for an open one or fewer
    // than three points.
    const VContour::boost_polygon& inq_boost_polygon() const;
    // The polygon's area; 0 for an open contour or fewer than three points.
    double inq_area() const;
    // Inside or on the boundary (Boost's covered_by); false for an open
    // contour or fewer than three points.
    bool inq_point_inside(const VPoint2D& p) const;
    unsigned int inq_no_points_inside(const VPoint2DVec& p) const;
    // Equal contours or crossing segments.
    bool inq_contours_overlap(const VPreparedPolygon& other) const;
    // Equal contours, crossing segments, or one holding the other's first
    // point; false when either has no points.
    bool inq_polygons_overlap(const VPreparedPolygon& other) const;
    // Summed areas of the polygons of the intersection; 0 unless both are
    // closed.
    double inq_intersection_area(const VPreparedPolygon& other) const;

private:
    // The extents are apart along x (or y) by more than every tolerance of
    // the segment and covered-by tests.
    bool apart_in_x(const VPreparedPolygon& other) const;
    bool apart_in_y(const VPreparedPolygon& other) const;
    // No point with this x can be covered: every ring segment's x range
    // misses it by more than Boost's tolerance.
    bool outside_in_x(double x) const;
    bool segments_cross(const VPreparedPolygon& other) const;
    void prepare_segments() const;

    const VContour* contour = nullptr;
    // Over the coordinates of every point; without meaning when a coordinate
    // is not finite, and then no test is spared.
    bool finite = true;
    double min_x = 0.0, max_x = 0.0, min_y = 0.0, max_y = 0.0;

    mutable bool has_polygon = false;
    mutable VContour::boost_polygon polygon;
    mutable bool has_area = false;
    mutable double area = 0.0;
    mutable bool has_segments = false;
    mutable VLineSegment2DVec segments;
    // Per segment: x min, x max, y min, y max of the padded box
    // VLineSegment2D::inq_bbox_overlaps compares.
    mutable std::vector<double> boxes;
};

}  // namespace HLXVisionLib
