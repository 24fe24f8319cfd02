// VContour: distances to points, segments and other contours, overlap and
// self-intersection tests, and places addressed by a position along the
// contour.
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPreparedPolygon.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <boost/geometry.hpp>

#include <cmath>
#include <limits>

namespace HLXVisionLib {

namespace {

// The finite distance reported for a contour without segments. It is kept apart from
// largest_double, which starts the minimum searches and is what they return when there is nothing
// to compare.
constexpr double no_segments_dist = 1e30;
constexpr double largest_double = std::numeric_limits<double>::max();

// The distance of p to the segments, signed for a closed contour through
// the polygon given (built once by the caller).
double dist_to(const VLineSegment2DVec& segments, bool closed, const VContour::boost_polygon& polygon,
               const VPoint2D& p, bool extend)
{
    const unsigned int m = segments.inq_size();
    if (m == 0)
        return no_segments_dist;
    double best = largest_double;
    // A closed contour has no free ends, so extend is ignored and each segment is measured as
    // bounded. The sign comes from the polygon: covered_by also accepts the border, where the
    // distance is 0 and the sign makes no difference.
    if (closed) {
        for (unsigned int i = 0; i < m; ++i)
            best = std::min(best, segments[i].inq_dist(p, false, false));
        // A ring of fewer than four points holds nothing.
        if (polygon.outer().size() >= 4 && boost::geometry::covered_by(p.to_boost_point(), polygon))
            best = -best;
        return best;
    }
    // Only the start of the first segment and the end of the last may run on past the contour.
    // With a single segment both lines measure that segment, once with each end extended, and the
    // minimum covers both.
    best = segments[0].inq_dist(p, extend, false);
    best = std::min(best, segments[m - 1].inq_dist(p, false, extend));
    // The first and last segments are already done. Writing i + 1 < m instead of i < m - 1 keeps
    // the unsigned bound from depending on a subtraction.
    for (unsigned int i = 1; i + 1 < m; ++i)
        best = std::min(best, segments[i].inq_dist(p, false, false));
    return best;
}

// The point of the segment nearest p; a segment without length is its
// first point.
VPoint2D nearest_on(const VLineSegment2D& s, const VPoint2D& p)
{
    // Without length there is no direction to project p on. The negated test also sends a NaN
    // length this way.
    if (!(s.inq_length() > 0))
        return s.point_1;
    return s.inq_nearest_point(p);
}

// Compares the stored points pair by pair, not the segments between them, so two contours that
// cross between their points still get a distance above 0. If either list is empty the result is
// largest_double.
double nearest_between(const VPoint2DVec& a, const VPoint2DVec& b)
{
    double best = largest_double;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        for (unsigned int j = 0; j < b.inq_no_points(); ++j)
            best = std::min(best, a[i].inq_dist(b[j]));
    return best;
}

// Point pairs are enough here: the largest distance between two straight segments is reached at
// their ends. An empty list on either side gives 0.
double farthest_between(const VPoint2DVec& a, const VPoint2DVec& b)
{
    double best = 0.0;
    for (unsigned int i = 0; i < a.inq_no_points(); ++i)
        for (unsigned int j = 0; j < b.inq_no_points(); ++j)
            best = std::max(best, a[i].inq_dist(b[j]));
    return best;
}

}  // namespace

// --- Distances -------------------------------------------------------------------

double VContour::inq_dist(const VPoint2D& p, bool extend) const
{
    const VLineSegment2DVec segments = inq_line_segments();
    if (segments.inq_size() == 0)
        return no_segments_dist;
    // The polygon is built for a closed contour alone; dist_to does not read it for an open one.
    return dist_to(segments, closed, closed ? to_boost_polygon() : boost_polygon(), p, extend);
}

// Gives an n x 1 array with one distance per point, in the order of p. The segments and the
// polygon are built once before the loop, which makes this cheaper than calling the single-point
// form n times.
VArray VContour::inq_dist(const VPoint2DVec& p, bool extend) const
{
    const unsigned int n = p.inq_no_points();
    if (n == 0)
        return VArray();
    VArray out(n, 1);
    const VLineSegment2DVec segments = inq_line_segments();
    const boost_polygon polygon = closed && segments.inq_size() > 0 ? to_boost_polygon() : boost_polygon();
    double* d = out.inq_data_ptr();
    for (unsigned int i = 0; i < n; ++i)
        d[i] = dist_to(segments, closed, polygon, p[i], extend);
    return out;
}

// Averages the two one-way sums, so swapping the contours gives the same result. These are sums
// and not means, so the value grows with the number of points: 4 points at distance 1 one way and
// 2 points at distance 1 the other give 0.5 * 4 + 0.5 * 2 = 3.
double VContour::inq_dist(const VContour& other, bool) const
{
    return 0.5 * inq_dist_asymmetric(*this, other, false) + 0.5 * inq_dist_asymmetric(other, *this, false);
}

// Adds the distances from the points of a to the outline of b. They are signed when b is closed,
// so points inside b count as negative and can cancel points outside. If b has no segments, each
// point adds no_segments_dist.
double VContour::inq_dist_asymmetric(const VContour& a, const VContour& b, bool)
{
    const unsigned int n = a.inq_no_points();
    if (n == 0)
        return 0.0;
    const VArray d = b.inq_dist(a.points, false);
    double sum = 0.0;
    for (unsigned int i = 0; i < n; ++i)
        sum += d.inq_data_ptr()[i];
    return sum;
}

double VContour::inq_distance_farthest(const VContour& other) const
{
    return farthest_between(points, other.points);
}

double VContour::inq_distance_farthest(std::vector<VContour> others) const
{
    double best = 0.0;
    for (const VContour& c : others)
        best = std::max(best, inq_distance_farthest(c));
    return best;
}

double VContour::inq_distance_nearest(const VContour& other) const
{
    return nearest_between(points, other.points);
}

double VContour::inq_distance_nearest(std::vector<VContour> others) const
{
    double best = largest_double;
    for (const VContour& c : others)
        best = std::min(best, inq_distance_nearest(c));
    return best;
}

double VContour::inq_distance_nearest(std::vector<VContour>& a, std::vector<VContour>& b)
{
    double best = largest_double;
    for (const VContour& ca : a)
        for (const VContour& cb : b)
            best = std::min(best, ca.inq_distance_nearest(cb));
    return best;
}

// For each contour of a, takes the distance to its nearest contour in b, then returns the largest
// of these: nearest distances of 1 and 5 give 5. The measure is one-way, so swapping a and b can
// change it. An empty a gives 0; an empty b with a non-empty a gives largest_double.
double VContour::inq_distance_largest(std::vector<VContour>& a, std::vector<VContour>& b)
{
    double largest = 0.0;
    for (const VContour& ca : a) {
        double nearest = largest_double;
        for (const VContour& cb : b)
            nearest = std::min(nearest, ca.inq_distance_nearest(cb));
        largest = std::max(largest, nearest);
    }
    return largest;
}

double VContour::inq_distance_nearest(const VLineSegment2D& s, bool) const
{
    const VLineSegment2DVec segments = inq_line_segments();
    // This start value is also the upper limit of the result, returned when there are no segments
    // or none is nearer.
    double best = 1e10;
    for (const VLineSegment2D& seg : segments)
        best = std::min(best, seg.inq_dist(s));
    return best;
}

VLineSegment2D VContour::inq_closest_segment(const VPoint2D& p) const
{
    const VLineSegment2DVec segments = inq_line_segments();
    if (segments.inq_size() == 0)
        return VLineSegment2D();
    unsigned int best_i = 0;
    double best = segments[0].inq_dist(p, false, false);
    for (unsigned int i = 1; i < segments.inq_size(); ++i) {
        const double d = segments[i].inq_dist(p, false, false);
        // The strict comparison keeps the earlier segment on a tie, as when p is nearest to a
        // corner that two segments share.
        if (d < best) {
            best = d;
            best_i = i;
        }
    }
    return segments[best_i];
}

VPoint2D VContour::inq_closest_point(const VPoint2D& p) const
{
    // Checked first because inq_closest_segment answers an empty contour with a default segment,
    // which could not be told from a real one.
    if (inq_line_segments().inq_size() == 0)
        return VPoint2D();
    return nearest_on(inq_closest_segment(p), p);
}

VPoint2D VContour::inq_nearest_point_on_contour(const VPoint2D& p) const
{
    const VLineSegment2DVec segments = inq_line_segments();
    VPoint2D best_point;
    // If no segment comes nearer than this, the default best_point is returned.
    double best = 1e20;
    for (const VLineSegment2D& s : segments) {
        const VPoint2D q = nearest_on(s, p);
        const double d = q.inq_dist(p);
        if (d < best) {
            best = d;
            best_point = q;
        }
    }
    return best_point;
}

// Finds the point nearest p, then steps half the number of points around the list, so the opposite
// side is judged by count and not by distance. With 8 points and point 6 nearest, the result is
// point 2.
VPoint2D VContour::inq_farthest_point_around(const VPoint2D& p) const
{
    const unsigned int n = points.inq_no_points();
    if (n == 0)
        return VPoint2D();
    unsigned int k = 0;
    double best = points[0].inq_dist(p);
    for (unsigned int i = 1; i < n; ++i) {
        const double d = points[i].inq_dist(p);
        if (d < best) {
            best = d;
            k = i;
        }
    }
    const unsigned int half = n / 2;
    // Stepping forward from the first half and back from the rest keeps the index in range without
    // wrapping. With 5 points half is 2, so point 1 gives 3 and point 4 gives 2.
    return k < half ? points[k + half] : points[k - half];
}

// --- Overlaps and intersections ---------------------------------------------------

bool VContour::inq_polygons_overlap(const VContour& other) const
{
    return VPreparedPolygon(*this).inq_polygons_overlap(VPreparedPolygon(other));
}

bool VContour::inq_contours_overlap(const VContour& other) const
{
    return VPreparedPolygon(*this).inq_contours_overlap(VPreparedPolygon(other));
}

bool VContour::inq_self_intersects() const
{
    const VLineSegment2DVec segments = inq_line_segments();
    const unsigned int m = segments.inq_size();
    // The closing segment of a closed contour shares point 0 with segment 0.
    const bool has_closing = closed && points.inq_no_points() >= 3;
    // Tests pairs at least two apart, because neighbouring segments share an end and would count
    // as meeting. For a closed square that leaves the pairs (0, 2) and (1, 3), with (0, 3) skipped
    // below. The work grows with the square of the segment count.
    for (unsigned int i = 0; i < m; ++i)
        for (unsigned int j = i + 2; j < m; ++j) {
            if (has_closing && i == 0 && j == m - 1)
                continue;
            if (segments[i].inq_intersects(segments[j]))
                return true;
        }
    return false;
}

bool VContour::inq_intersects_line_segment(const VLineSegment2D& s) const
{
    const VLineSegment2DVec segments = inq_line_segments();
    for (const VLineSegment2D& seg : segments)
        if (seg.inq_intersects(s))
            return true;
    return false;
}

VPoint2DVec VContour::inq_intersections(const VLineSegment2D& s) const
{
    return inq_line_segments().inq_intersections(s);
}

bool VContour::inq_interescts_rectangle(const VRect& r) const
{
    const VLineSegment2DVec segments = inq_line_segments();
    for (const VLineSegment2D& seg : segments)
        if (r.inq_contains_segment(seg))
            return true;
    return false;
}

// --- Positions along the contour ------------------------------------------------------

double VContour::inq_approximate_pos_along_contour(const VPoint2D& p, double* dist) const
{
    const VLineSegment2DVec segments = inq_line_segments();
    if (segments.inq_size() == 0) {
        VWarn("VContour::inq_approximate_pos_along_contour -- the contour has no segments\n");
        if (dist)
            *dist = no_segments_dist;
        return 0.0;
    }
    unsigned int k = 0;
    double best = segments[0].inq_dist(p, false, false);
    for (unsigned int i = 1; i < segments.inq_size(); ++i) {
        const double d = segments[i].inq_dist(p, false, false);
        if (d < best) {
            best = d;
            k = i;
        }
    }
    if (dist)
        *dist = best;
    // A segment without length has no direction to measure along.
    const double t = segments[k].inq_length() > 0 ? segments[k].inq_prop_along_segment(p) : 0.0;
    // The whole part is the segment's index and the fraction the proportion along it: 2.25 is a
    // quarter of the way from point 2 to point 3. inq_point_at_pos_along_contour reads the same
    // form.
    return k + t;
}

VPoint2D VContour::inq_point_at_pos_along_contour(double pos, int* index) const
{
    const unsigned int n = points.inq_no_points();
    // Set before the checks so that a caller gets 0 when they fail.
    if (index)
        *index = 0;
    if (n < 2) {
        VWarn("VContour::inq_point_at_pos_along_contour -- the contour has fewer than two points\n");
        return VPoint2D();
    }
    if (!std::isfinite(pos)) {
        VWarn("VContour::inq_point_at_pos_along_contour -- the position is not finite\n");
        return VPoint2D();
    }
    unsigned int first, second, at;
    double t;
    // From the last point on, a closed contour continues towards point 0 and an open one along its
    // last segment. With 5 points, position 4.5 is halfway from point 4 to point 0 when closed;
    // when open it is t = 1.5 from point 3, beyond the end.
    if (pos >= n - 1) {
        if (closed) {
            first = n - 1;
            second = 0;
            t = pos - (n - 1);
        } else {
            first = n - 2;
            second = n - 1;
            t = pos - (n - 2);
        }
        // The index is where a new point belongs in the list; n appends it.
        at = n;
    } else if (pos < 0) {
        // A negative position runs backwards from point 0 along the first segment's line, and a
        // new point would go before point 0.
        first = 0;
        second = 1;
        t = pos;
        at = 0;
    } else {
        // Here pos is below n - 1, so first + 1 is still a valid point.
        first = static_cast<unsigned int>(std::floor(pos));
        second = first + 1;
        t = pos - first;
        at = first + 1;
    }
    if (index)
        *index = static_cast<int>(at);
    const VPoint2D& a = points[first];
    const VPoint2D& b = points[second];
    return a + (b - a) * t;
}

bool VContour::insert_point_at_pos_along_contour(double pos)
{
    // Repeats the checks of inq_point_at_pos_along_contour, whose default point on failure must
    // not be inserted.
    if (points.inq_no_points() < 2 || !std::isfinite(pos)) {
        VWarn("VContour::insert_point_at_pos_along_contour -- no point lies at that position\n");
        return false;
    }
    int index = 0;
    const VPoint2D p = inq_point_at_pos_along_contour(pos, &index);
    // A whole position inserts a second copy of an existing point: 2.0 puts a copy of point 2 at
    // index 3.
    insert_point(index, p);
    return true;
}

int VContour::inq_line_segment_index_at_dist(double d, double* t) const
{
    const unsigned int n = points.inq_no_points();
    if (t)
        *t = 0.0;
    if (!std::isfinite(d)) {
        VWarn("VContour::inq_line_segment_index_at_dist -- the distance is not finite\n");
        return 0;
    }
    if (d <= 0 || n < 2)
        return 0;
    // The closing segment of a closed contour is counted too; the modulo below leads it back to
    // point 0.
    const unsigned int segments = n - 1 + (closed ? 1 : 0);
    double total = 0.0, length = 0.0;
    unsigned int i = 0;
    for (; i < segments; ++i) {
        length = points[i].inq_dist(points[(i + 1) % n]);
        total += length;
        // A distance that ends exactly on a corner belongs to the segment that finishes there,
        // with t = 1.
        if (total >= d)
            break;
    }
    // Takes the overshoot off the segment's end. With lengths 3 and 4 and d = 5, total is 7 and
    // the overshoot 2, giving index 1 and t = 0.5. Past the end, d = 9 gives index 2, the number
    // of segments, and t = 1.5 measured on the last segment, so callers must check the index
    // before using it.
    if (t)
        *t = length > 0 ? 1 - (total - d) / length : 1.0;
    return static_cast<int>(i);
}

}  // namespace HLXVisionLib
