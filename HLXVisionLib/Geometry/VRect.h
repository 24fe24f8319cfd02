// VRect: the rectangle of the vision library: a centre, a width, a height
// and an angle (radians), so one type serves axis-aligned and rotated boxes.
// The rectangle's own x axis runs along (cos a, sin a), its y axis along
// (-sin a, cos a); a local offset (u, v) lies at centre + R(a)(u, v). With
// y pointing down a positive angle turns the rectangle clockwise.
//
// Corners: 1 local (-w/2, -h/2) (top left when upright), 2 (-w/2, +h/2)
// (bottom left), 3 (+w/2, -h/2) (top right), 4 (+w/2, +h/2) (bottom right).
// Constructors and setters clamp negative sizes to 0; dilate does not.
#pragma once

#include "HLXVisionLib/Geometry/VImageClipType.h"
#include "HLXVisionLib/Geometry/VPoint2D.h"

#include <QPolygonF>
#include <QRect>
#include <QRectF>

#include <vector>

class ZGeneralPixelMap;
class ZIntRect;
class ZMipMap;
class ZRect;
class ZRStream;
class ZWStream;

namespace HLXVisionLib {

class VArray;
class VArrayBase;
class VContour;
class VContourVec;
class VFile;
class VLine2D;
class VLineSegment2D;
class VLineSegment2DVec;
class VPoint2DVec;
class VTransform2DAff;

class VRect
{
public:
    // The empty rectangle: every field 0, the centre unset.
    VRect() = default;
    // Sizes clamped; centre (w/2, h/2) of the clamped sizes.
    VRect(double w, double h);
    VRect(const VPoint2D& centre, double w, double h, double angle);
    // Null gives the empty rectangle.
    explicit VRect(const VRect* r);
    // The array's extent: columns x rows, centre at their halves.
    explicit VRect(const VArrayBase& a);
    explicit VRect(const ZGeneralPixelMap& map);
    explicit VRect(ZMipMap& map);
    // The axis-aligned rectangle with a and b as opposite corners.
    VRect(const VPoint2D& a, const VPoint2D& b);
    // Integer corners (x0, y0), (x1, y1); unclamped sizes.
    explicit VRect(const ZIntRect& r);
    // As above from bottom-up raster rows of an image of height h.
    VRect(const ZIntRect& r, int h);
    // For h >= 1 the centre's y becomes h - y and the angle is negated.
    VRect(const ZRect& r, double angle, int h);
    explicit VRect(const QRect& r);
    explicit VRect(const QRectF& r);
    // Around the set points: the axis-aligned box (aligned) or the
    // minimum-area rectangle over the hull's edge directions. No set point,
    // or a single point, gives the empty rectangle.
    VRect(const std::vector<VPoint2D>& points, bool aligned);
    VRect(const VPoint2DVec& points, bool aligned);
    // The axis-aligned box around the contours' points.
    explicit VRect(const VContour& c);
    explicit VRect(const std::vector<VContour>& c);
    explicit VRect(const VContourVec& c);

    // Sizes clamped, centre (w/2, h/2) of the given values.
    static VRect image_rect(double w, double h);
    static VRect unit_square_rect();

    void clear() { *this = VRect(); }
    void set(const VArrayBase& a) { *this = VRect(a); }
    void set_by_center(const VPoint2D& centre, double w, double h, double angle);
    void set(const std::vector<VPoint2D>& points, bool aligned);
    void set(const VPoint2DVec& points, bool aligned);
    // The smallest rectangle whose sides follow one of the hull's edges; the
    // axis-aligned box wins ties within 1e-10.
    void set_non_axis_aligned(const std::vector<VPoint2D>& points);
    // Centre tl + (w/2, h/2) without rotation; then the angle is stored.
    void set_by_top_left(const VPoint2D& tl, double w, double h, double angle);
    // The box of the set points from index first on (first is read
    // unchecked), widened by 1e-10 so the inclusive test holds its extremes.
    void set_axis_aligned(const std::vector<VPoint2D>& points, int first);
    void set_from_corners_tl_tr_bl(const VPoint2D& tl, const VPoint2D& tr, const VPoint2D& bl);
    void set_by_top_bottom_centers(const VPoint2D& top, const VPoint2D& bottom, double w);
    // About the centre; clamped.
    void set_width(double w);
    void set_height(double h);
    // Corner 1 and the edge from corner 1 to corner 2 (3) stay.
    void set_width_fixed_top_left(double w);
    void set_height_fixed_top_left(double h);

    VPoint2D inq_corner1() const { return corner(-0.5, -0.5); }
    VPoint2D inq_corner2() const { return corner(-0.5, 0.5); }
    VPoint2D inq_corner3() const { return corner(0.5, -0.5); }
    VPoint2D inq_corner4() const { return corner(0.5, 0.5); }
    // Corner 1, 2, 4, 3: the boundary in order.
    std::vector<VPoint2D> inq_corners() const;
    // The closed contour of inq_corners().
    VContour inq_contour() const;
    // Corner 1 to 2, 2 to 4, 4 to 3, 3 to 1.
    VLineSegment2DVec inq_line_segments() const;

    VRect inq_external_aligned_rect() const;
    // The axis-aligned rectangle about the same centre that fits inside this
    // one (the sizes exchange at a quarter turn; a square of side
    // min(w, h) / sqrt 2 where the exact box does not exist).
    VRect inq_internal_aligned_rect() const;
    // clip 1: r's external aligned rectangle; 2: its internal one; any other
    // value: the empty rectangle.
    static VRect inq_clipping_rect(const VRect& r, VImageClipType clip);
    ZIntRect to_z_int_rect(int h) const;
    ZIntRect to_z_int_rect_without_flipping() const;
    // The angle is ignored by the Qt forms.
    QRect to_q_rect() const;
    QRectF to_q_rectf() const;
    // Corner 1, 3, 4, 2, 1.
    QPolygonF to_q_polygonf() const;

    void rescale_height_width(double s);
    VRect inq_rescale_height_width(double s) const;
    // Scaling about the origin by max(s, 0).
    VRect operator*(double s) const;
    VRect& operator*=(double s);
    VRect operator/(double s) const;
    void translate(const VPoint2D& p);
    VRect inq_translate(const VPoint2D& p) const;
    VRect operator+(const VPoint2D& p) const;
    VRect operator-(const VPoint2D& p) const;
    VRect operator+(const VRect& r) const;
    void add_border(double b);
    VRect inq_add_border(double b) const;
    // Unclamped: a negative d shrinks, possibly below 0.
    void dilate(double d) { dilate(d, d); }
    void dilate(double dx, double dy);
    VRect inq_dilate(double d) const;
    // Sizes to the nearest even integers, centre rounded.
    void align_to_pixel_grid();
    VRect inq_align_to_pixel_grid() const;
    void square_max();
    void square_min();
    void square_mean();
    VRect inq_square_max() const;
    VRect inq_square_min() const;
    VRect inq_square_mean() const;
    void transpose();
    VRect inq_transpose() const;
    void flip_x(double w);
    VRect inq_flip_x(double w) const;
    void flip_y(double h);
    VRect inq_flip_y(double h) const;

    bool inq_is_empty() const { return width * height == 0; }
    double inq_diagonal_length() const;
    double inq_min_x() const;
    double inq_max_x() const;
    double inq_min_y() const;
    double inq_max_y() const;
    // The boundary counts as inside.
    bool inq_contains_point(const VPoint2D& p) const;
    bool inq_is_inside(const VRect& r) const;
    // 1 x N: 1 for each contained point.
    VArray inq_contains_points(const VPoint2DVec& points) const;
    // Both end points contained.
    bool inq_contains_segment(const VLineSegment2D& s) const;
    // Some segment of the contour lies wholly in the rectangle.
    bool inq_intersects_contour(const VContour& c) const;
    // s crosses or touches one of the four edges.
    bool inq_intersects_line_segment(const VLineSegment2D& s) const;
    // Where s crosses the edges, in edge order: zero to four points.
    std::vector<VPoint2D> inq_intersecting_segment(const VLineSegment2D& s) const;
    // The chord of the line; a default segment unless it crosses exactly
    // two edges.
    VLineSegment2D inq_intersecting_segment(const VLine2D& l) const;
    // The nearest point of the edges (the first edge among equals).
    VPoint2D inq_closest_point_on_boundary(const VPoint2D& p) const;
    // 0 inside; else the distance to the nearest edge.
    double inq_dist(const VPoint2D& p) const;
    // The smallest corner-to-corner distance.
    double inq_dist(const VRect& r) const;
    // The open intervals (xmin1, xmax1) and (xmin2, xmax2) overlap, and so
    // do the y intervals.
    static bool inq_intersects(double xmin1, double xmax1, double ymin1, double ymax1, double xmin2, double xmax2,
                               double ymin2, double ymax2);
    bool inq_in_image(const VArrayBase& a) const;

    // --- Overlap, union and cropping ----------------------------------------
    // The bounding boxes (rotated corners included) overlap; a rectangle of
    // width or height 0 meets nothing, and boxes that only touch do not meet.
    bool inq_intersects(const VRect& r) const;
    // The intersection of the two rectangles taken as axis-aligned boxes
    // about their centres: the angles are not looked at. Disjoint or
    // touching boxes give the empty rectangle.
    VRect inq_intersection(const VRect& r) const;
    // The axis-aligned box around both (corners of rotated rectangles
    // included); with a rectangle of area 0, the other one's external box.
    VRect inq_union_aligned(const VRect& r) const;
    void union_aligned(const VRect& r) { *this = inq_union_aligned(r); }
    // Intersection over union of the two external boxes, times the cosine
    // of the angle between the rectangles (negative beyond a quarter turn);
    // two empty boxes give 0 / 0.
    double inq_overlap_measure(const VRect& r) const;
    // The exact areas of the intersection and the union of the two rotated
    // rectangles, summed over a constrained triangulation of their edges.
    double inq_intersection_area(const VRect& r) const;
    double inq_union_area(const VRect& r) const;
    // This rectangle cut down to the part inside r's largest inside
    // rectangle of this rectangle's orientation; keeps this orientation.
    VRect inq_crop_to_fit(const VRect& r) const;
    void crop_to_fit(const VRect& r) { *this = inq_crop_to_fit(r); }
    // The weighted mean of the rectangles with a non-zero width and height
    // and a set centre (weights: one per rectangle, or all 1 when null); the
    // angle is the circular mean. Nothing counted gives a 0 x 0 rectangle
    // at a set (0, 0); fewer weights than rectangles warn and give the
    // empty rectangle.
    static VRect average_rect(const std::vector<VRect>& rects, VArray* weights);
    // A copy scaled by exp(b g1), moved by a w (g2, g3), w the width, and
    // turned by c g4, with g1 to g4 four normal draws in that order.
    VRect inq_perturb_rect(double a, double b, double c) const;
    VPoint2D inq_point_in_rect_coord(const VPoint2D& p) const { return p.to_rect_coord_system(*this); }
    // The affine map of inq_point_in_rect_coord: corner 1 to (0, 0), corner 3
    // to (1, 0), corner 2 to (0, 1).
    VTransform2DAff inq_coord_transform() const;
    // The reverse: (0, 0) to corner 1, (0, 1) to corner 2, (1, 1) to corner 4.
    VPoint2D inq_point_in_image_coord(const VPoint2D& p) const;
    // The direction of p from the centre in the rectangle's own frame.
    double inq_clock_direction(const VPoint2D& p) const;
    // A uniform point inside: u in (-w/2, w/2) drawn first, then v in
    // (-h/2, h/2), turned by the angle about the centre; set.
    VPoint2D inq_random_point() const;
    // Angles compared after wrapping into (-pi, pi]; centres by their
    // coordinates.
    bool operator==(const VRect& r) const;
    bool operator!=(const VRect& r) const { return !(*this == r); }
    void print() const;

    // Width, height, angle as floats, then the centre's stream form.
    void write_to_stream(ZWStream& stream) const;
    // A failed get leaves the rectangle empty.
    void read_from_stream(ZRStream& stream);
    // Centre x, centre y, width, height, angle as doubles.
    bool write(VFile* file) const;
    bool read(VFile* file);

    double width = 0.0;
    double height = 0.0;
    double angle = 0.0;
    VPoint2D center;

private:
    // centre + R(angle)(fu * w, fv * h), the rotation that of the Euclidean
    // transform; without rotation at angle 0.
    VPoint2D corner(double fu, double fv) const;
};

}  // namespace HLXVisionLib
