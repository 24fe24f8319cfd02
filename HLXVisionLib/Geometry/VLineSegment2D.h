// VLineSegment2D: the straight segment from point_1 to point_2, with its
// difference vector and length kept alongside. Image coordinates: x to the
// right, y downwards; a point p is left of the segment when the cross
// product of vector with p - point_1 is negative (the viewer's left walking
// from point_1 to point_2), right when it is positive.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <QLineF>

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VLine2D;
class VLineSegment2DVec;
class VPoint2DVec;
class VRect;
class VXmlDoc;
class VXmlNode;

class VLineSegment2D
{
public:
    VLineSegment2D() = default;
    VLineSegment2D(const VPoint2D& p1, const VPoint2D& p2);

    void set(const VPoint2D& p1, const VPoint2D& p2);
    void set_point_1(const VPoint2D& p);
    void set_point_2(const VPoint2D& p);
    void calculate_temp_vars();

    double inq_length() const { return length; }
    double inq_angle() const;
    // The angle between the directions in [0, 90] degrees.
    double inq_angle_in_degrees(const VLineSegment2D& s) const;
    double inq_angle_in_degrees(const VLine2D& l) const;
    VPoint2D inq_midpoint() const;
    // The right unit normal; its negation when left is true.
    VPoint2D inq_normal(bool left) const;
    VPoint2D inq_vector_along() const;
    VPoint2D inq_point_at_prop_along(double t) const;
    double inq_prop_along_segment(const VPoint2D& p) const;
    VPoint2D project_onto_segment(const VPoint2D& p) const;
    VPoint2D inq_nearest_point(const VPoint2D& p) const;
    // Distance from p; extend_1 and extend_2 extend the segment beyond
    // point_1 and point_2. t receives the proportion along unless the
    // segment has no length.
    double inq_dist(const VPoint2D& p, bool extend_1, bool extend_2, double* t = nullptr) const;
    double inq_distance_to_point(const VPoint2D& p, bool extend_1, bool extend_2, double* t = nullptr) const
    {
        return inq_dist(p, extend_1, extend_2, t);
    }
    double inq_dist(const VLineSegment2D& s) const;
    // 1 x n.
    VArray inq_dist(const VPoint2DVec& points, bool extend_1, bool extend_2) const;
    bool inq_is_on_segment(const VPoint2D& p) const;
    bool inq_is_left_of_segment(const VPoint2D& p, double tol) const;
    bool inq_is_right_of_segment(const VPoint2D& p) const;
    VPoint2DVec inq_points_left_of_segment(const VPoint2DVec& points) const;
    VPoint2DVec inq_points_left_or_on_segment(const VPoint2DVec& points) const;
    VPoint2DVec inq_points_right_of_segment(const VPoint2DVec& points) const;
    VPoint2DVec inq_points_right_or_on_segment(const VPoint2DVec& points) const;
    bool inq_is_parallel(const VLineSegment2D& s) const;
    bool inq_bbox_overlaps(const VLineSegment2D& s) const;
    bool inq_intersects(const VLineSegment2D& s) const;
    bool inq_intersects_new(const VLineSegment2D& s) const;
    // The crossing of the two lines when the segments intersect, else unset.
    VPoint2D inq_intersection(const VLineSegment2D& s) const;
    // The crossing strictly between the end points, else unset.
    VPoint2D inq_intersection(const VLine2D& l) const;
    VPoint2D inq_intersection_new(const VLineSegment2D& s) const;
    bool inq_overlaps(const VRect& r) const;
    VLineSegment2D inq_segment_within_rect(const VRect& r) const;
    VRect inq_rect() const;
    std::vector<VPoint2D> inq_equidistant_points(unsigned int n) const;
    VLineSegment2DVec inq_subdivide(int n) const;
    VLineSegment2D inq_rescale(double s) const;
    VLineSegment2D& operator*=(double s);
    VLineSegment2D& operator+=(const VPoint2D& p);
    VLineSegment2D& operator-=(const VPoint2D& p);
    VLineSegment2D operator+(const VPoint2D& p) const;
    bool operator==(const VLineSegment2D& s) const { return point_1 == s.point_1 && point_2 == s.point_2; }
    bool operator!=(const VLineSegment2D& s) const { return !(*this == s); }
    QLineF to_qlinef() const;
    // Samples one pixel apart from point_1; those outside are skipped.
    void update_line_segment_map(VArray* a, double value) const;
    VArray inq_segment_as_image(int rows, int cols) const;

    VXmlNode write_to_xml(VXmlDoc& doc) const;
    bool read_from_xml(const VXmlNode& node);
    // point_1 then point_2 as float x, float y, flag byte: 18 bytes.
    void write_to_stream(ZWStream& stream) const;
    bool read_from_stream(ZRStream& stream);

    VPoint2D point_1;
    VPoint2D point_2;
    double length = 0.0;
    VPoint2D vector;

private:
    double cross(const VPoint2D& p) const;
};

}  // namespace HLXVisionLib
