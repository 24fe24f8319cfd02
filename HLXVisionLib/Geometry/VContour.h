// VContour: the vision library's polyline and polygon, an ordered list of
// points and a flag saying whether the last point joins back to the first.
// The first point is not repeated at the end of a closed contour.
//
// Segment i runs from point i to point i + 1; a closed contour of three or
// more points has a closing segment from point n - 1 to point 0, and a
// closed contour of two points has the one segment between them.
//
// Coordinates are image coordinates (y grows downwards), but orientation is
// told with y pointing up: see inq_is_clockwise.
#pragma once

#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <QPolygon>
#include <QPolygonF>

#include <boost/geometry/geometries/point_xy.hpp>
#include <boost/geometry/geometries/polygon.hpp>

#include <vector>

class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VCharCompressedArray;
class VContourVec;
class VFile;
class VImage;
class VLineSegment2D;
class VLineSegment2DVec;
class VRect;
class VXmlDoc;
class VXmlNode;

class VContour
{
public:
    using boost_polygon = boost::geometry::model::polygon<boost::geometry::model::d2::point_xy<double>>;

    VContour() = default;
    explicit VContour(bool is_closed) : closed(is_closed) {}
    // The points as given, unset ones included.
    VContour(const VPoint2D& p1, const VPoint2D& p2, bool is_closed);
    VContour(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, bool is_closed);
    VContour(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4, bool is_closed);
    VContour(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4, const VPoint2D& p5,
             bool is_closed);
    VContour(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4, const VPoint2D& p5,
             const VPoint2D& p6, bool is_closed);
    VContour(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4, const VPoint2D& p5,
             const VPoint2D& p6, const VPoint2D& p7, bool is_closed);
    // Corners 1, 3, 4, 2 of the rectangle; closed.
    explicit VContour(const VRect& r);
    // The set points of the sequence, in order.
    VContour(const std::vector<VPoint2D>& p, bool is_closed);
    VContour(const VPoint2DVec& p, bool is_closed);
    VContour(const VArray& a, bool is_closed);
    // The points at the indices, in the order of the indices.
    VContour(const VPoint2DVec& p, std::vector<int> indices, bool is_closed);

    void set(const std::vector<VPoint2D>& p, bool is_closed);
    void set(const VPoint2DVec& p, bool is_closed);
    void set(const VPoint2DVec& p, const std::vector<int>& indices, bool is_closed);

    // --- Access and editing -----------------------------------------------------
    unsigned int inq_no_points() const { return points.inq_no_points(); }
    bool inq_closed() const { return closed; }
    // A bad index warns and gives a shared unset (0, 0) that must not be
    // changed.
    const VPoint2D& inq_point(unsigned int i) const;
    VPoint2D inq_last_point() const;
    const VPoint2DVec& inq_points() const { return points; }
    const VPoint2DVec& inq_point_vec() const { return points; }
    bool set_point(unsigned int i, const VPoint2D& p);
    void add_point(const VPoint2D& p) { points.push_back(p); }
    void add_points(const VContour& c) { points += c.points; }
    void insert_point(int i, const VPoint2D& p) { points.insert(i, p); }
    bool delete_point(unsigned int i);
    // Removes the points; the flag stays.
    void clear() { points.clear(); }
    VContour inq_reverse() const;
    // The open contour of points from to to - 1; 0 <= from, to <= n.
    VContour inq(int from, int to) const;
    VLineSegment2D inq_line_segment(unsigned int i) const;
    VLineSegment2DVec inq_line_segments() const;

    // --- Pointwise transforms -------------------------------------------------
    void translate(const VPoint2D& v);
    VContour operator+(const VPoint2D& v) const;
    VContour& operator+=(const VPoint2D& v);
    VContour& operator-=(const VPoint2D& v);
    VContour operator-(const VPoint2D& v) const;
    VContour operator*(const double& s) const;
    VContour& operator*=(const double& s);
    VContour inq_scale(double sx, double sy) const;
    // x becomes (w - 1) - x: pixel 0 and pixel w - 1 change places. Every
    // point becomes set.
    void flip_x(double w);
    VContour inq_flip_x(double w) const;
    void flip_y(double h);
    VContour inq_flip_y(double h) const;
    VContour inq_round() const;
    VContour operator+(const VContour& c) const;
    VContour& operator+=(const VContour& c);

    // --- Measures ----------------------------------------------------------------
    // The n - 1 distances between consecutive points (no closing segment).
    VArray inq_segments_length() const;
    double inq_total_segments_length() const;
    double inq_average_segment_length() const;
    // atan2 of each segment, the closing one included when closed.
    VArray inq_segment_angles() const;
    // The area centroid of a closed contour. An open contour gives the unset
    // (0, 0); so does a closed one of zero shoelace sum, with a warning.
    VPoint2D inq_centroid() const;
    VRect inq_bounding_box() const;
    // Orientation with y pointing up: true when the shoelace sum
    // sum(x_i y_i+1 - x_i+1 y_i) is negative. On an image (y down) a contour
    // drawn clockwise on the screen is therefore not clockwise here; Boost
    // rings, clockwise by default, are clockwise in this sense. Open or
    // empty contours, and those whose hull has no vertex (fewer than three
    // set points), are not clockwise.
    bool inq_is_clockwise() const;

    // --- Polygon conversion and inside test -------------------------------------
    // Clockwise and closed in Boost's sense; fewer than three points give an
    // empty polygon.
    boost_polygon to_boost_polygon() const;
    // Appends the outer ring (without its closing repetition) and closes.
    void convert_from_boost_polygon(const boost_polygon& polygon);
    // --- Areas and boolean operations (VContour_areas.cpp) ----------------------
    enum CONTOUR_COMPARISON_TYPE { CONTOUR_UNION = 0, CONTOUR_DIFFERENCE = 1, CONTOUR_INTERSECTION = 2 };
    // The polygon's area; 0 for an open contour or fewer than three points.
    double inq_area() const;
    // Summed areas of the polygons of the intersection or union (holes
    // counted negative). The intersection is 0 unless both are closed; the
    // union of a closed and an open contour is the closed one's area.
    double inq_intersection_area(const VContour& other) const;
    double inq_union_area(const VContour& other) const;
    // One closed contour per output polygon (outer rings only: holes are
    // dropped); empty unless both are closed. The difference is this minus
    // other.
    VContourVec inq_contour_comparison(const VContour& other, CONTOUR_COMPARISON_TYPE t) const;
    VContourVec inq_union(const VContour& other) const;
    VContourVec inq_difference(const VContour& other) const;
    VContourVec inq_intersection(const VContour& other) const;

    // --- Inside maps (VContour_inside.cpp) --------------------------------------
    // A pixel (column c, row r) is inside when the point (c, r) is covered by
    // the polygon (inside or on its boundary), without a half-pixel offset.
    // A contour with a point that is not finite warns and marks nothing.
    //
    // rows x cols x 1 of 0.0 and 1.0, every pixel of the bounding box tested;
    // the rounded maxima of the box are excluded. Open contours give zeros; a
    // negative or too large size warns and gives an empty array.
    VArray inq_inside_map(int rows, int cols) const;
    VArray inq_inside_map(const VArray& a) const;
    VArray inq_inside_map(const VImage& im) const;
    // A zero rows x cols x 1 image with the inside painted in value.
    VImage inq_inside_map_image(int rows, int cols, unsigned char value) const;
    // Paints value into layer 0 at the inside pixels of a window one pixel
    // wider than the contour; other pixels are not written. The rows run in
    // parallel, each writing only itself.
    void update_inside_map(VImage* image, unsigned char value) const;
    // Grows the mask's region of interest to the contour's rounded box with a
    // margin of one pixel, then paints the low byte of value into its crop.
    void update_inside_map(VCharCompressedArray* mask, unsigned int value) const;
    // One close pair of crossings of the rasteriser's row probe.y: when
    // xs[i + 1] - xs[i] < 1, the columns floor(xs[i]) and ceil(xs[i + 1])
    // (and the one between them when they are 2 apart) are tested and, when
    // covered, set to value; probe.x is left at the last column tested.
    // False, and nothing done, when there is no such pair at i.
    bool update_inside_map_close_intersections(const VArray& xs, unsigned int i, const boost_polygon& polygon,
                                               boost::geometry::model::d2::point_xy<double>& probe,
                                               VImage* image, unsigned char value) const;
    // height x width: in column i, the y of the contour's first crossing of
    // the vertical line x = i (in the first and last column the neighbouring
    // column's when there is none) minus the row. A column whose line meets
    // the contour nowhere stays 0.
    VArray inq_signed_vertical_distance_image(const unsigned int& width, const unsigned int& height) const;

    // Inside or on the boundary; false for an open contour.
    bool inq_point_inside(const VPoint2D& p) const;
    bool inq_contains_point(const VPoint2D& p) const { return inq_point_inside(p); }
    unsigned int inq_no_points_inside(const VPoint2DVec& p) const;

    // Same count, same flag and equal positions; set flags not compared.
    bool operator==(const VContour& c) const;
    bool operator!=(const VContour& c) const { return !(*this == c); }
    QPolygon to_q_polygon() const;
    QPolygonF to_q_polygonf() const;

    // --- Encodings ---------------------------------------------------------------
    // The flag byte, then the point vector's stream form.
    void write_to_stream(ZWStream& stream) const;
    // False, and no points, when the flag or the points cannot be read.
    bool read_from_stream(ZRStream& stream);
    // Vision file: the point vector's form, then the closed flag (32 bits),
    // read only when the points were; true when both were.
    bool write(VFile* file) const;
    bool read(VFile* file);
    // "Contour" with closed_flag and contour_points.
    VXmlNode write_to_xml(VXmlDoc& doc) const;
    // True in every case: a missing closed_flag leaves the flag, missing
    // contour_points leave no points.
    bool read_from_xml(const VXmlNode& node);

    VPoint2DVec points;
    bool closed = false;
};

}  // namespace HLXVisionLib
