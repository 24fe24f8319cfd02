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
class VArrayInt;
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
    // The same map written into a block of a larger row-major array: row j at
    // out + j * row_stride, every element of the block written. False, with
    // a warning and nothing written, for a size that is not a map's.
    bool write_signed_vertical_distances(const unsigned int& width, const unsigned int& height, double* out,
                                         size_t row_stride) const;

    // Inside or on the boundary; false for an open contour.
    bool inq_point_inside(const VPoint2D& p) const;
    bool inq_contains_point(const VPoint2D& p) const { return inq_point_inside(p); }
    unsigned int inq_no_points_inside(const VPoint2DVec& p) const;

    // Same count, same flag and equal positions; set flags not compared.
    bool operator==(const VContour& c) const;
    bool operator!=(const VContour& c) const { return !(*this == c); }
    QPolygon to_q_polygon() const;
    QPolygonF to_q_polygonf() const;

    // --- Distances, overlaps and positions (VContour_distances.cpp) ------------
    // Distance from p to the segments. Closed: the nearest segment, negated
    // when p is inside or on the contour. Open: extend carries the first and
    // last segments on past the two ends as lines. 1e30 without segments.
    double inq_dist(const VPoint2D& p, bool extend) const;
    // n x 1: inq_dist of each point.
    VArray inq_dist(const VPoint2DVec& p, bool extend) const;
    // Half the sum of the distances of this contour's points to the other
    // plus half the sum of the other's points to this one (sums, not means).
    // The flag is not used.
    double inq_dist(const VContour& other, bool unused) const;
    // Sum of the distances of a's points to b; 0 when a has no points.
    static double inq_dist_asymmetric(const VContour& a, const VContour& b, bool unused);
    // Largest point-to-point distance; 0 when either side has no points.
    double inq_distance_farthest(const VContour& other) const;
    double inq_distance_farthest(std::vector<VContour> others) const;
    // Smallest point-to-point distance; the largest double when either side
    // has no points.
    double inq_distance_nearest(const VContour& other) const;
    double inq_distance_nearest(std::vector<VContour> others) const;
    static double inq_distance_nearest(std::vector<VContour>& a, std::vector<VContour>& b);
    // For each contour of a its nearest distance to the contours of b; the
    // largest of these. 0 when a is empty.
    static double inq_distance_largest(std::vector<VContour>& a, std::vector<VContour>& b);
    // Smallest segment-to-segment distance (0 where they cross); 1e10
    // without segments. The flag is not used.
    double inq_distance_nearest(const VLineSegment2D& s, bool unused) const;
    // The first segment nearest p; a default segment without segments.
    VLineSegment2D inq_closest_segment(const VPoint2D& p) const;
    // The nearest point of the closest segment; unset (0, 0) without
    // segments.
    VPoint2D inq_closest_point(const VPoint2D& p) const;
    VPoint2D inq_nearest_point_on_contour(const VPoint2D& p) const;
    // The point n / 2 places on from the point nearest p; unset (0, 0)
    // for an empty contour.
    VPoint2D inq_farthest_point_around(const VPoint2D& p) const;

    // Equal contours, crossing segments, or one holding the other's first
    // point; false when either has no points.
    bool inq_polygons_overlap(const VContour& other) const;
    // Equal contours or crossing segments.
    bool inq_contours_overlap(const VContour& other) const;
    // Two segments that are not neighbours cross.
    bool inq_self_intersects() const;
    bool inq_intersects_line_segment(const VLineSegment2D& s) const;
    VPoint2DVec inq_intersections(const VLineSegment2D& s) const;
    // Some segment lies inside the rotated rectangle.
    bool inq_interescts_rectangle(const VRect& r) const;

    // Position k + t of p: k the first nearest segment, t the proportion
    // along it (not clamped). dist, when given, receives the distance. A
    // contour without segments warns and gives 0 (dist 1e30).
    double inq_approximate_pos_along_contour(const VPoint2D& p, double* dist = nullptr) const;
    // The point at a position, extrapolated before the first and past the
    // last segment; index, when given, receives where inserting it keeps it
    // between its segment's end points. Fewer than two points, or a
    // position that is not finite, warn and give the unset (0, 0), index 0.
    VPoint2D inq_point_at_pos_along_contour(double pos, int* index = nullptr) const;
    // True when a point was inserted.
    bool insert_point_at_pos_along_contour(double pos);
    // The segment at arc length d from point 0 and, in t, the proportion
    // along it; past the end the index is one beyond the last segment and t
    // exceeds 1. Fewer than two points, or d not finite, give 0 and t = 0.
    int inq_line_segment_index_at_dist(double d, double* t) const;

    // --- Reshaping, hull and tracing (VContour_reshaping.cpp) -------------------
    // Unit normal of segment i pointing away from the inside (the left
    // normal unless one unit along it lies inside), and its negation.
    VPoint2D inq_unit_vector_segment_out(int i) const;
    VPoint2D inq_unit_vector_segment_in(int i) const;
    // Normalised sum of the outward normals of the segments either side of
    // point i (the one before point 0 is the last segment), and its
    // negation.
    VPoint2D inq_unit_vector_joint_out(int i) const;
    VPoint2D inq_unit_vector_joint_in(int i) const;
    // k points per segment at proportions j / k; an open contour keeps its
    // last point. k <= 0 copies the contour; fewer than two points give no
    // points.
    VContour inq_subdivide(int k) const;
    void subdivide(int k);
    // Each segment cut into ceil(length / max_len) equal pieces. A max_len
    // that is not positive and finite warns and copies.
    VContour inq_subdivide_max_length(double max_len) const;
    void subdivide_max_length(double max_len);
    // Greedy run simplification: a point is dropped while the points of its
    // run stay within the tolerance of the segment from the run's anchor.
    VContour inq_simplify_contour(double tolerance) const;
    // Melkman's hull of the points taken as a simple polyline: closed and
    // counter-clockwise with y up, without points on hull edges. Fewer than
    // three points give a copy.
    VContour inq_convex_hull() const;
    // Closed contours of three or more points: each point moved by d along
    // its outward (dilate) or inward (erode) joint normal. Others unchanged.
    VContour inq_dilate(double d) const;
    void dilate(double d);
    VContour inq_erode(double d) const;
    void erode(double d);
    // Closed result scaled about the centroid; an open contour warns and is
    // scaled about the origin.
    VContour inq_scale_contour(double factor) const;
    // Appends ceil(n * fraction) points, at most n - 1, mirroring the points
    // before the last one through it. Nothing for fraction <= 0 or fewer
    // than two points.
    void extrapolate(double fraction);
    // Point i is w_i a_i + (1 - w_i) b_i; a's closed flag. Sizes that differ
    // warn and give an empty contour.
    static VContour inq_weighted_sum(const VContour& a, const VContour& b, const VArray& w);
    // Open contours of the runs of points whose mask value is positive; a
    // zero ends a run, a negative value neither starts nor ends one. A mask
    // with fewer elements than points warns and gives an empty list.
    VContourVec inq_connected_contours_from_point_mask(const VArray& mask) const;
    // Walks around the region of the label at the linear index, starting at
    // (index mod columns, index div columns) and keeping its direction from
    // step to step; an open contour of set points that ends on the start
    // pixel. The walk stops early when no neighbour carries the label, and
    // after 8 x the pixel count steps. An index outside layer 0 warns and
    // gives an empty contour.
    static VContour trace_contour_from(VArrayInt labels, int index);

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

// Which side of the directed line from a to b the point c lies on: 1 right
// and -1 left as seen on an image (y downwards), 0 within 0.001 of the
// line's cross product.
int is_point_right_center_left(const HLXVisionLib::VPoint2D& a, const HLXVisionLib::VPoint2D& b,
                               const HLXVisionLib::VPoint2D& c);
