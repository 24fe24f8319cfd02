// VCubicSplineCurve2D: the plane interpolating cubic spline, an x and a y
// VCubicSplineCurve1D fitted through the same points with the same closed
// flag and offsets, sharing the curve parameter u in [0, m]. Exact
// geometric queries (crossings, closest points, circles, transforms) go
// through the Bezier form VBezierCurve2D.
//
// The closed flags are not part of the file and stream forms; reading keeps
// them.
#pragma once

#include "HLXVisionLib/Curves/VCubicSplineCurve1D.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VBezierCurve2D;
class VCircle;
class VContour;
class VFile;
class VLineSegment2D;
class VPartition;
class VRect;
class VTransform2DBase;
class VXmlDoc;
class VXmlNode;

class VCubicSplineCurve2D
{
public:
    VCubicSplineCurve2D() = default;
    VCubicSplineCurve2D(const VArray& data, bool closed);
    VCubicSplineCurve2D(const std::vector<VPoint2D>& points, bool closed);
    VCubicSplineCurve2D(const VPoint2DVec& points, bool closed);
    VCubicSplineCurve2D(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, bool closed);
    VCubicSplineCurve2D(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4,
                        bool closed);
    VCubicSplineCurve2D(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4,
                        const VPoint2D& p5, bool closed);
    explicit VCubicSplineCurve2D(const VContour& contour);
    VCubicSplineCurve2D(const std::vector<VPoint2D>& points, const VArray& offsets, bool closed);
    explicit VCubicSplineCurve2D(const VBezierCurve2D& bezier);

    // Anything but two rows warns and keeps the curve.
    void set(const VArray& data, bool closed);
    void set(const VPoint2DVec& points, bool closed);
    // Offsets with another number of columns than the data warn and keep
    // the curve.
    void set(const std::vector<VPoint2D>& points, const VArray& offsets, bool closed);
    void set(const VArray& data, const VArray& offsets, bool closed);

    unsigned int inq_no_segments() const { return curve_x.inq_no_segments(); }
    const VCubicSplineCurve1D& inq_curve_x() const { return curve_x; }
    const VCubicSplineCurve1D& inq_curve_y() const { return curve_y; }

    VPoint2D inq_position(double u) const;
    VPoint2D inq_position(unsigned int k) const;
    double inq_x_position(double u) const { return curve_x.inq_position(u); }
    double inq_x_position(unsigned int k) const { return curve_x.inq_position(k); }
    double inq_y_position(double u) const { return curve_y.inq_position(u); }
    double inq_y_position(unsigned int k) const { return curve_y.inq_position(k); }
    // The tangent (dx/du, dy/du), not normalised, and its right unit normal.
    VPoint2D inq_vector_along(double u) const;
    VPoint2D inq_vector_perp(double u) const;
    // The m + 1 knot points; empty without segments.
    VPoint2DVec inq_control_points() const;
    // The knot points without the repeated end of a closed curve.
    std::vector<VPoint2D> inq_points() const;
    // The computed end point equals the start point exactly.
    bool inq_closed() const;
    // The box of the exact extremes of both coordinates; a default
    // rectangle without segments.
    VRect inq_bounding_rect_aligned() const;

    VCubicSplineCurve2D inq_sub_curve(double u0, double u1) const;
    // The pieces over the partition's positive stretches inside [0, m].
    std::vector<VCubicSplineCurve2D> inq_split(const VPartition& partition) const;
    // Positive (visible) where the curve runs outside the occluding contour,
    // negative inside it, the boundaries refined to 0.01 of a segment. The
    // first form marks the knots itself, sampling the end knots 0.01 inside
    // the curve; in the second a mark of 1 is a hidden knot.
    VPartition inq_visibility_partition(const VContour& contour) const;
    VPartition inq_visibility_partition(const VArray& marks, const VContour& contour) const;

    std::vector<VPoint2D> inq_intersections(const VLineSegment2D& s) const;
    VPoint2D inq_closest_point(const VLineSegment2D& s, double tolerance) const;
    VPoint2DVec inq_intersections(const VCubicSplineCurve2D& other) const;
    bool inq_overlaps_circle(const VCircle& c) const;
    void transform(const VTransform2DBase* t);
    VCubicSplineCurve2D inq_transform(const VTransform2DBase* t) const;
    // x -> w - x.
    void flip_x(int w);

    // The parameter of the curve point nearest to p, searched in the segment
    // of the nearest chord down to the tolerance. A curve without segments
    // or a tolerance that is not positive warns and gives -1.
    double inq_curve_parameter(const VPoint2D& p, double tolerance) const;
    // The curve points at those parameters (unset where the search gives -1).
    VPoint2DVec inq_project_to_spline(const VPoint2DVec& points, double tolerance) const;
    // Where segments with one end inside the contour leave it, to 0.01 of a
    // segment.
    VPoint2DVec inq_intersections(const VContour& contour) const;
    // height x width: row r of column x holds y - r for the curve's first
    // crossing y of the column; zeros when no column of the image is
    // computed.
    VArray inq_signed_vertical_distance_image(const unsigned int& width, const unsigned int& height) const;

    // Element "CubicSplineCurve2D" with the x and y curves' elements.
    VXmlNode write_to_xml(VXmlDoc& doc) const;
    // Coordinate curves of different lengths, or a failed coordinate curve,
    // give false and no segments.
    bool read_from_xml(VXmlNode& node);
    bool write(VFile* file) const;
    bool read(VFile* file);
    void write_to_stream(ZWStream& stream) const;
    bool read_from_stream(ZRStream& stream);

private:
    void set_points(const std::vector<VPoint2D>& points, bool closed);
    // Both coordinate curves emptied; false, for the readers.
    bool fail_read(const char* message);

    VCubicSplineCurve1D curve_x;
    VCubicSplineCurve1D curve_y;
};

}  // namespace HLXVisionLib
