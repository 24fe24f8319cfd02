/*
 * Holds a chain of points with a flag that says whether the last point joins back to the first,
 * and offers editing, transforms, measures, polygon conversion and storage on top of it. Most
 * methods work directly on the shared point vector; the const transforms copy the contour, change
 * the copy and so keep its flag. The flag decides whether closing segments, a centroid and an
 * orientation exist. Orientation in turn sets the point order of the boost polygon.
 */
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPreparedPolygon.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "ZLibrary/Core/ZRStream.h"
#include "ZLibrary/Core/ZWStream.h"

#include <boost/geometry.hpp>

#include <cmath>

namespace HLXVisionLib {

namespace {

// The unset point a bad index gets; never written.
const VPoint2D unset_point;

// Keeps the order of the remaining points, so indices shift down after each dropped one: with the
// second of three points unset, the third ends up at index 1.
std::vector<VPoint2D> set_points_of(const std::vector<VPoint2D>& p)
{
    std::vector<VPoint2D> out;
    out.reserve(p.size());
    for (const VPoint2D& q : p)
        if (q.inq_is_set())
            out.push_back(q);
    return out;
}

}  // namespace

VContour::VContour(const VPoint2D& p1, const VPoint2D& p2, bool is_closed) : points(p1, p2), closed(is_closed) {}

VContour::VContour(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, bool is_closed)
    : points(p1, p2, p3), closed(is_closed)
{
}

VContour::VContour(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4, bool is_closed)
    : points(p1, p2, p3, p4), closed(is_closed)
{
}

VContour::VContour(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4, const VPoint2D& p5,
                   bool is_closed)
    : points(p1, p2, p3, p4, p5), closed(is_closed)
{
}

VContour::VContour(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4, const VPoint2D& p5,
                   const VPoint2D& p6, bool is_closed)
    : points(std::vector<VPoint2D>{p1, p2, p3, p4, p5, p6}), closed(is_closed)
{
}

VContour::VContour(const VPoint2D& p1, const VPoint2D& p2, const VPoint2D& p3, const VPoint2D& p4, const VPoint2D& p5,
                   const VPoint2D& p6, const VPoint2D& p7, bool is_closed)
    : points(std::vector<VPoint2D>{p1, p2, p3, p4, p5, p6, p7}), closed(is_closed)
{
}

// The corners are chained 1, 3, 4, 2, so the sides join 1-3, 3-4, 4-2 and, through the closed
// flag, 2-1.
VContour::VContour(const VRect& r)
    : points(r.inq_corner1(), r.inq_corner3(), r.inq_corner4(), r.inq_corner2()), closed(true)
{
}

// The point vector and array constructors delegate to this one, so they drop unset points as well
// and may hold fewer points than they were given.
VContour::VContour(const std::vector<VPoint2D>& p, bool is_closed) : points(set_points_of(p)), closed(is_closed) {}

VContour::VContour(const VPoint2DVec& p, bool is_closed) : VContour(*p.inq_p_points(), is_closed) {}

VContour::VContour(const VArray& a, bool is_closed) : VContour(VPoint2D::array_to_point_vector(a), is_closed) {}

VContour::VContour(const VPoint2DVec& p, std::vector<int> indices, bool is_closed)
    : points(p.inq(indices)), closed(is_closed)
{
}

void VContour::set(const std::vector<VPoint2D>& p, bool is_closed)
{
    // The filtered copy is complete before the assignment, so p may be this contour's own point
    // vector.
    points = VPoint2DVec(set_points_of(p));
    closed = is_closed;
}

void VContour::set(const VPoint2DVec& p, bool is_closed)
{
    set(*p.inq_p_points(), is_closed);
}

void VContour::set(const VPoint2DVec& p, const std::vector<int>& indices, bool is_closed)
{
    points = p.inq(indices);
    closed = is_closed;
}

// --- Access and editing ------------------------------------------------------------

const VPoint2D& VContour::inq_point(unsigned int i) const
{
    // The index is unsigned, so a negative value passed by a caller wraps to a huge one and is
    // caught here too.
    if (i >= points.inq_no_points()) {
        VWarn("VContour::inq_point -- the index is out of range\n");
        return unset_point;
    }
    return points[i];
}

VPoint2D VContour::inq_last_point() const
{
    // Besides giving an empty contour an unset point, this keeps the unsigned count minus one from
    // wrapping.
    if (points.inq_no_points() == 0)
        return VPoint2D();
    return points[points.inq_no_points() - 1];
}

bool VContour::set_point(unsigned int i, const VPoint2D& p)
{
    if (i >= points.inq_no_points()) {
        VWarn("VContour::set_point -- index out of range\n");
        return false;
    }
    points[i] = p;
    return true;
}

bool VContour::delete_point(unsigned int i)
{
    if (i >= points.inq_no_points()) {
        VWarn("VContour::delete_point -- index out of range\n");
        return false;
    }
    points.erase(static_cast<int>(i));
    return true;
}

VContour VContour::inq_reverse() const
{
    VContour out(*this);
    out.points.reverse();
    return out;
}

VContour VContour::inq(int from, int to) const
{
    // The piece is open whatever this contour is. The range is half open: from 1 to 3 copies
    // points 1 and 2, to may equal the point count, and from >= to gives an empty contour without
    // a warning.
    VContour out(false);
    const int n = static_cast<int>(points.inq_no_points());
    if (from < 0 || to < 0 || from > n || to > n) {
        VWarn("VContour::inq -- index out of range\n");
        return out;
    }
    for (int i = from; i < to; ++i)
        out.points.push_back(points[static_cast<unsigned int>(i)]);
    return out;
}

VLineSegment2D VContour::inq_line_segment(unsigned int i) const
{
    // With no points, i >= n already holds, so neither n - 1 nor the modulo by n is reached. In a
    // closed contour of four points, segment 3 runs from point 3 back to point 0.
    const unsigned int n = points.inq_no_points();
    // A closed contour has a closing segment only from three points on.
    if (i >= n || (i == n - 1 && (!closed || n < 3))) {
        VWarn("VContour::inq_line_segment -- index out of range\n");
        return VLineSegment2D();
    }
    return VLineSegment2D(points[i], points[(i + 1) % n]);
}

VLineSegment2DVec VContour::inq_line_segments() const
{
    VLineSegment2DVec out;
    const unsigned int n = points.inq_no_points();
    if (n < 2)
        return out;
    for (unsigned int i = 0; i + 1 < n; ++i)
        out.add(VLineSegment2D(points[i], points[i + 1]));
    // The same rule as in inq_line_segment(): two points give one segment even when closed, as the
    // closing one would only retrace it. The closing segment comes last, so positions here match
    // the indices there.
    if (closed && n >= 3)
        out.add(VLineSegment2D(points[n - 1], points[0]));
    return out;
}

// --- Pointwise transforms ------------------------------------------------------------

void VContour::translate(const VPoint2D& v)
{
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        points[i] = points[i] + v;
}

VContour VContour::operator+(const VPoint2D& v) const
{
    VContour out(*this);
    out += v;
    return out;
}

VContour& VContour::operator+=(const VPoint2D& v)
{
    points.translate(v);
    return *this;
}

VContour& VContour::operator-=(const VPoint2D& v)
{
    points -= v;
    return *this;
}

VContour VContour::operator-(const VPoint2D& v) const
{
    VContour out(*this);
    for (unsigned int i = 0; i < out.points.inq_no_points(); ++i)
        out.points[i] = out.points[i] - v;
    return out;
}

VContour VContour::operator*(const double& s) const
{
    VContour out(*this);
    out *= s;
    return out;
}

VContour& VContour::operator*=(const double& s)
{
    points.scale(s);
    return *this;
}

VContour VContour::inq_scale(double sx, double sy) const
{
    VContour out(*this);
    for (unsigned int i = 0; i < out.points.inq_no_points(); ++i)
        out.points[i] = out.points[i].inq_scale(sx, sy);
    return out;
}

// Mirrors pixel columns in an image of width w: for w = 10, column 2 goes to 7 and column 0 to 9.
// A second flip restores the points. Mirroring one axis also reverses the sense in which a closed
// contour turns.
void VContour::flip_x(double w)
{
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        points[i] = VPoint2D((w - 1) - points[i].x, points[i].y);
}

VContour VContour::inq_flip_x(double w) const
{
    VContour out(*this);
    out.flip_x(w);
    return out;
}

void VContour::flip_y(double h)
{
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        points[i] = VPoint2D(points[i].x, (h - 1) - points[i].y);
}

VContour VContour::inq_flip_y(double h) const
{
    VContour out(*this);
    out.flip_y(h);
    return out;
}

VContour VContour::inq_round() const
{
    VContour out(*this);
    out.points.round();
    return out;
}

VContour VContour::operator+(const VContour& c) const
{
    VContour out(*this);
    out += c;
    return out;
}

// The closed flag of the left side stays; that of c is not looked at.
VContour& VContour::operator+=(const VContour& c)
{
    points += c.points;
    return *this;
}

// --- Measures ----------------------------------------------------------------------

VArray VContour::inq_segments_length() const
{
    const unsigned int n = points.inq_no_points();
    if (n < 2)
        return VArray();
    // The closing segment has no entry, even in a closed contour: a closed unit square gives three
    // lengths, a total of 3 and an average of 1. The total and the average below follow the same
    // count.
    VArray out(n - 1, 1);
    for (unsigned int i = 0; i + 1 < n; ++i)
        out.inq_data_ptr()[i] = points[i].inq_dist(points[i + 1]);
    return out;
}

double VContour::inq_total_segments_length() const
{
    double sum = 0.0;
    for (unsigned int i = 0; i + 1 < points.inq_no_points(); ++i)
        sum += points[i].inq_dist(points[i + 1]);
    return sum;
}

double VContour::inq_average_segment_length() const
{
    const unsigned int n = points.inq_no_points();
    if (n < 2)
        return 0.0;
    return inq_total_segments_length() / (n - 1);
}

VArray VContour::inq_segment_angles() const
{
    const unsigned int n = points.inq_no_points();
    if (n == 0)
        return VArray();
    // Unlike the lengths, the angles include the closing step, so a closed contour of n points has
    // n angles but n - 1 lengths. Closing counts here from one point on, not from three as for the
    // segments.
    const unsigned int m = n - 1 + (closed ? 1 : 0);
    if (m == 0)
        return VArray();
    VArray out(m, 1);
    for (unsigned int i = 0; i + 1 < n; ++i)
        out.inq_data_ptr()[i] = points[i].inq_angle_to_point(points[i + 1]);
    if (closed)
        out.inq_data_ptr()[n - 1] = points[n - 1].inq_angle_to_point(points[0]);
    return out;
}

VPoint2D VContour::inq_centroid() const
{
    if (!closed)
        return VPoint2D();
    const unsigned int n = points.inq_no_points();
    // The shoelace sums: s is twice the signed area, hence the division by 3 * s for the usual six
    // times the area. The sign cancels, so either orientation works. The square (0, 0), (2, 0),
    // (2, 2), (0, 2) gives s = 8, tx = ty = 24 and the centroid (1, 1).
    double s = 0.0, tx = 0.0, ty = 0.0;
    for (unsigned int i = 0; i < n; ++i) {
        const VPoint2D& p = points[i];
        const VPoint2D& q = points[(i + 1) % n];
        const double e = p.x * q.y - q.x * p.y;
        s += e;
        tx += e * (p.x + q.x);
        ty += e * (p.y + q.y);
    }
    // Reached for an empty contour, for collinear points and for crossing loops whose signed areas
    // cancel; dividing would give no finite point.
    if (s == 0) {
        VWarn("VContour::inq_centroid -- the contour encloses no area\n");
        return VPoint2D();
    }
    return VPoint2D(tx / (3 * s), ty / (3 * s));
}

VRect VContour::inq_bounding_box() const
{
    return VRect(*this);
}

// Takes a well separated corner P of the convex hull and finds in which order the contour passes
// its two hull neighbours; the turn at P gives the orientation. Clockwise is meant with y up, so
// on an image with y down the same contour looks counter-clockwise. Open and empty contours answer
// false.
bool VContour::inq_is_clockwise() const
{
    const unsigned int n = points.inq_no_points();
    if (!closed || n == 0)
        return false;
    const VContour hull = points.inq_convex_hull();
    const unsigned int k = hull.inq_no_points();
    if (k == 0)
        return false;
    const VPoint2DVec& h = hull.points;
    unsigned int d = 0;
    double best = 0.0;
    for (unsigned int j = 0; j < k; ++j) {
        // A corner scores by the distance to its nearer neighbour, and the highest score wins.
        // This avoids corners almost on top of another hull point, where the turn would be lost in
        // rounding.
        const double m = std::min(h[j].inq_square_dist(h[(j + 1) % k]), h[j].inq_square_dist(h[(j + k - 1) % k]));
        if (m > best) {
            best = m;
            d = j;
        }
    }
    const VPoint2D P = h[d], B = h[(d + 1) % k], C = h[(d + k - 1) % k];
    unsigned int i = 0;
    // The comparison is exact, so it relies on the hull returning input points with unchanged
    // coordinates.
    while (i < n && points[i] != P)
        ++i;
    if (i == n)
        i = 0;
    VPoint2D O(0.0, 0.0), R(0.0, 0.0);
    // Steps backwards from P to the first hull neighbour met, the modulo wrapping past point 0;
    // the next loop does the same forwards. Either of B and C is accepted, so the direction in
    // which the hull lists its points does not matter.
    for (unsigned int step = 1; step < n; ++step) {
        const VPoint2D& q = points[(i + n - step) % n];
        if (q == B || q == C) {
            O = q;
            break;
        }
    }
    for (unsigned int step = 1; step < n; ++step) {
        const VPoint2D& q = points[(i + step) % n];
        if (q == B || q == C) {
            R = q;
            break;
        }
    }
    // For the square (0, 0), (2, 0), (2, 2), (0, 2) with P = (0, 0), O is (0, 2) and R is (2, 0);
    // the cross product is 4, so it is not clockwise.
    const double cross = (P.x - O.x) * (R.y - O.y) - (P.y - O.y) * (R.x - O.x);
    if (cross == 0)
        VWarn("VContour::inq_is_clockwise -- points are colinear");
    // Hull vertices that lie on one line up to rounding (the points of a
    // straight side, which the hull may keep) give a cross product of
    // rounding size and either sign; the shoelace sum, whose sign this test
    // gives for a simple polygon, decides then.
    const double scale = P.inq_dist(O) * R.inq_dist(O);
    // The threshold scales with both side lengths, so it does not depend on the size of the
    // contour. A zero area leaves the decision to the sign of the cross product.
    if (cross != 0 && std::fabs(cross) <= 1e-9 * scale) {
        double twice_area = 0.0;
        for (unsigned int j = 0; j < n; ++j) {
            const VPoint2D& a = points[j];
            const VPoint2D& b = points[(j + 1) % n];
            twice_area += a.x * b.y - b.x * a.y;
        }
        if (twice_area != 0)
            return twice_area < 0;
    }
    return cross < 0;
}

// --- Polygon conversion and inside test -------------------------------------------

VContour::boost_polygon VContour::to_boost_polygon() const
{
    boost_polygon polygon;
    const unsigned int n = points.inq_no_points();
    if (n < 3)
        return polygon;
    auto& ring = polygon.outer();
    // Room for the points plus the repeated first one that may be added to close the ring.
    ring.reserve(n + 1);
    if (inq_is_clockwise()) {
        for (unsigned int i = 0; i < n; ++i)
            ring.push_back(points[i].to_boost_point());
    } else {
        // The unsigned counter is tested before it is decremented, so the body sees n - 1 down to
        // 0 and the loop ends without wrapping.
        for (unsigned int i = n; i-- > 0;)
            ring.push_back(points[i].to_boost_point());
    }
    // The ring must end on its starting point; a contour that already repeats its first point at
    // the end gets no second copy.
    if (points[0] != points[n - 1])
        ring.push_back(ring.front());
    return polygon;
}

// Appends the outer ring to the points already held, without clearing them; inner rings are not
// read. A closing duplicate is left out, since the closed flag stands for it: the ring A, B, C, A
// adds A, B, C.
void VContour::convert_from_boost_polygon(const boost_polygon& polygon)
{
    closed = true;
    const auto& ring = polygon.outer();
    const size_t m = ring.size();
    for (size_t i = 0; i + 1 < m; ++i)
        points.push_back(VPoint2D(ring[i].x(), ring[i].y()));
    if (m > 0 && (ring[m - 1].x() != ring[0].x() || ring[m - 1].y() != ring[0].y()))
        points.push_back(VPoint2D(ring[m - 1].x(), ring[m - 1].y()));
}

bool VContour::inq_point_inside(const VPoint2D& p) const
{
    // The polygon is prepared anew on each call, so testing many points is cheaper through
    // inq_no_points_inside().
    return VPreparedPolygon(*this).inq_point_inside(p);
}

unsigned int VContour::inq_no_points_inside(const VPoint2DVec& p) const
{
    // One preparation for all points: the same polygon for each test.
    return VPreparedPolygon(*this).inq_no_points_inside(p);
}

bool VContour::operator==(const VContour& c) const
{
    return closed == c.closed && points == c.points;
}

// Coordinates are rounded to whole pixels here, while to_q_polygonf() makes no such rounding
// itself. Neither result carries the closed flag, and the first point is not repeated.
QPolygon VContour::to_q_polygon() const
{
    QPolygon out;
    out.reserve(static_cast<int>(points.inq_no_points()));
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        out.append(QPoint(VRound(points[i].x), VRound(points[i].y)));
    return out;
}

QPolygonF VContour::to_q_polygonf() const
{
    QPolygonF out;
    out.reserve(static_cast<int>(points.inq_no_points()));
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        out.append(points[i].to_qpointf());
    return out;
}

// --- Encodings ----------------------------------------------------------------------

void VContour::write_to_stream(ZWStream& stream) const
{
    // The flag goes first and the points after it; read_from_stream() depends on this order.
    stream.put(closed);
    points.write_to_stream(stream);
}

bool VContour::read_from_stream(ZRStream& stream)
{
    points.clear();
    // Read into a local so that a failed read leaves the closed flag as it was; the points are
    // gone by then. If the points fail afterwards, the new flag stays.
    bool flag = false;
    if (!stream.get(&flag))
        return false;
    closed = flag;
    return points.read_from_stream(stream);
}

VXmlNode VContour::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "Contour");
    node.add_property("closed_flag", closed);
    node.add_property("contour_points", points, doc);
    return node;
}

bool VContour::read_from_xml(const VXmlNode& node)
{
    // The property names must match those in write_to_xml().
    node.inq_prop_val("closed_flag", &closed);
    node.inq_prop_val("contour_points", &points);
    return true;
}

}  // namespace HLXVisionLib
