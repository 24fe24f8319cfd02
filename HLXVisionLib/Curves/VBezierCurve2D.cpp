/*
 * Joins two coordinate curves into a plane curve and answers distance, crossing and closest-point
 * queries on it. Storage is per coordinate; the queries assemble plane segments on demand, let
 * VBezier2D do the geometry and form a curve parameter by adding the segment number to the local
 * one. This needs equal segment counts in x and y, which reading from XML checks. The queries
 * change one piece of state, intersection_hint: inq_one_intersection writes it, inq_closest_point
 * does so through that call, and new data resets it.
 */
#include "HLXVisionLib/Curves/VBezierCurve2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "HLXVisionLib/Transforms/VTransform2DBase.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <utility>

namespace HLXVisionLib {

namespace {

// 0 inside the rectangle, else the distance to its nearest edge.
double dist_to_rect(const VPoint2D& p, const VRect& r)
{
    // A segment lies inside its bounding box, so the distance to the box is never more than the
    // distance to the segment. inq_nearest_parameter uses it as that lower bound.
    if (r.inq_contains_point(p))
        return 0.0;
    const VLineSegment2DVec edges = r.inq_line_segments();
    double d = std::numeric_limits<double>::max();
    for (unsigned int i = 0; i < edges.inq_size(); ++i)
        d = std::min(d, edges[i].inq_dist(p, false, false));
    return d;
}

// Keeps a point only when no later point has the same position, in order
// (the rule of VPoint2DVec::remove_duplicates, in n log n: coincident
// curves give thousands of crossings per pair).
void remove_duplicates(VPoint2DVec* points)
{
    std::set<std::pair<double, double>> seen;
    std::vector<VPoint2D> kept;
    // Going backwards, the first sighting of a position is its last occurrence: A, B, A collects
    // A, then B, and the reversal below gives B, A.
    for (unsigned int i = points->inq_no_points(); i-- > 0;) {
        const VPoint2D& p = (*points)[i];
        // Not-a-number coordinates would break the ordering the set depends on, so such points are
        // kept without being entered.
        if (std::isnan(p.x) || std::isnan(p.y) || seen.insert(std::make_pair(p.x, p.y)).second)
            kept.push_back(p);
    }
    std::reverse(kept.begin(), kept.end());
    *points = VPoint2DVec(std::move(kept));
}

}  // namespace

VBezierCurve2D::VBezierCurve2D(const VArray& data, bool is_closed)
{
    set(data, is_closed);
}

VBezierCurve2D::VBezierCurve2D(const std::vector<VPoint2D>& points, bool is_closed)
{
    set(points, is_closed);
}

VBezierCurve2D::VBezierCurve2D(const VPoint2DVec& points, bool is_closed)
{
    set(*points.inq_p_points(), is_closed);
}

VBezierCurve2D::VBezierCurve2D(const VContour& contour)
{
    set(*contour.inq_points().inq_p_points(), contour.inq_closed());
}

// Converts the spline's own pieces coordinate by coordinate, with no second fit through points.
VBezierCurve2D::VBezierCurve2D(const VCubicSplineCurve2D& spline)
    : closed(spline.inq_closed()), curve_x(spline.inq_curve_x()), curve_y(spline.inq_curve_y())
{
}

void VBezierCurve2D::set(const VArray& data, bool is_closed)
{
    if (data.inq_no_dims() > 2 || data.inq_no_rows() != 2) {
        VWarn("VBezierCurve2D::set -- input data must be in format 2 x N");
        return;
    }
    curve_x.set(data.inq_row(0), is_closed);
    curve_y.set(data.inq_row(1), is_closed);
    closed = is_closed;
    // The hint numbers a segment of the previous curve, so it is dropped with that curve.
    intersection_hint = -1;
}

void VBezierCurve2D::set(const std::vector<VPoint2D>& points, bool is_closed)
{
    set(VPoint2D::point_vector_to_array(points), is_closed);
}

VBezier2D VBezierCurve2D::inq_bezier2D(unsigned int i) const
{
    const VBezier1D x = curve_x.inq_bezier(i), y = curve_y.inq_bezier(i);
    return VBezier2D(VPoint2D(x.x0, y.x0), VPoint2D(x.x1, y.x1), VPoint2D(x.x2, y.x2), VPoint2D(x.x3, y.x3));
}

// Neighbouring segments are not adjusted: to keep the curve joined, the caller must make p0 and p3
// match the ends next to them. The hint may stay, as it only picks where a search starts.
void VBezierCurve2D::set_bezier2D(unsigned int i, const VBezier2D& bezier)
{
    curve_x.set_bezier(i, bezier.inq_bezier_x());
    curve_y.set_bezier(i, bezier.inq_bezier_y());
}

std::vector<VBezier2D> VBezierCurve2D::inq_segments() const
{
    std::vector<VBezier2D> out;
    out.reserve(inq_no_segments());
    for (unsigned int i = 0; i < inq_no_segments(); ++i)
        out.push_back(inq_bezier2D(i));
    return out;
}

VPoint2DVec VBezierCurve2D::inq_bezier_points() const
{
    const unsigned int n = inq_no_segments();
    if (n == 0)
        return VPoint2DVec(VPoint2D());
    std::vector<VPoint2D> points;
    points.reserve(3 * static_cast<size_t>(n) + 1);
    for (unsigned int i = 0; i < n; ++i) {
        const VBezier2D b = inq_bezier2D(i);
        points.push_back(b.p0);
        points.push_back(b.p1);
        points.push_back(b.p2);
        // An inner joint is written once, as p0 of the segment after it, so only the last segment
        // adds its p3: two segments give 7 points, not 8.
        if (i + 1 == n)
            points.push_back(b.p3);
    }
    return VPoint2DVec(std::move(points));
}

void VBezierCurve2D::set_bezier_points(const VPoint2DVec& points)
{
    const unsigned int n = inq_no_segments();
    if (points.inq_no_points() != 3 * n + 1) {
        VWarn("VBezierCurve2D::set_bezier_points -- vector is not the right size\n");
        return;
    }
    // Neighbours share the point 3i + 3, which keeps them joined: with two segments the first
    // takes points 0 to 3 and the second 3 to 6.
    for (unsigned int i = 0; i < n; ++i)
        set_bezier2D(i, VBezier2D(points[3 * i], points[3 * i + 1], points[3 * i + 2], points[3 * i + 3]));
}

VPoint2D VBezierCurve2D::inq_position(double t) const
{
    return VPoint2D(curve_x.inq_position(t), curve_y.inq_position(t));
}

double VBezierCurve2D::inq_nearest_parameter(const VPoint2D& p) const
{
    const unsigned int n = inq_no_segments();
    if (n == 0) {
        VWarn("VBezierCurve2D::inq_nearest_parameter -- curve has no segments\n");
        return -1.0;
    }
    // D[i] starts as the box distance, a lower bound, and becomes the distance found on the
    // segment once that is searched. T[i] is -1 until then, afterwards the local parameter, or -2
    // for a segment that dropped out.
    std::vector<double> D(n), T(n, -1.0);
    std::vector<VBezier2D> segments = inq_segments();
    for (unsigned int i = 0; i < n; ++i)
        D[i] = dist_to_rect(p, segments[i].inq_bounding_box());
    // Each round refines one segment, so n + 1 rounds always end the search.
    for (unsigned int round = 0; round <= n; ++round) {
        const unsigned int i = static_cast<unsigned int>(std::min_element(D.begin(), D.end()) - D.begin());
        // The smallest entry is already a searched one, so no other box can hold anything nearer.
        // With box distances 0, 3 and 7, segment 0 may refine to 5, then segment 1 to 4; 4 is now
        // the smallest, and 1 + T[1] is returned without searching segment 2.
        if (T[i] != -1.0)
            return T[i] < 0.0 ? -1.0 : i + T[i];
        const double t = segments[i].inq_nearest_parameter(p);
        if (t < 0.0) {
            // No distance to compare (not-a-number coordinates): the segment
            // drops out of the search.
            T[i] = -2.0;
            D[i] = std::numeric_limits<double>::infinity();
            continue;
        }
        T[i] = t;
        D[i] = p.inq_dist(segments[i].inq_position(t));
    }
    return -1.0;
}

VPoint2D VBezierCurve2D::inq_nearest_position(const VPoint2D& p) const
{
    const double t = inq_nearest_parameter(p);
    if (t < 0.0)
        return VPoint2D();
    return inq_position(t);
}

double VBezierCurve2D::inq_distance_to_curve(const VPoint2D& p) const
{
    // Tested here so that an empty curve gets its answer without the warning of
    // inq_nearest_parameter.
    if (inq_no_segments() == 0)
        return std::numeric_limits<double>::max();
    const double t = inq_nearest_parameter(p);
    if (t < 0.0)
        return std::numeric_limits<double>::max();
    return p.inq_dist(inq_position(t));
}

VRect VBezierCurve2D::inq_bounding_box(int i) const
{
    // A negative i turns into a very large unsigned index and so takes the out-of-range path of
    // inq_bezier2D.
    return inq_bezier2D(static_cast<unsigned int>(i)).inq_bounding_box();
}

VBezierCurve2D VBezierCurve2D::inq_sub_curve(double a, double b) const
{
    if (closed) {
        VWarn("VBezierCurve2D::inq_sub_curve -- only works for open curves\n");
        return VBezierCurve2D();
    }
    const double n = static_cast<double>(inq_no_segments());
    if (!(a >= 0.0 && a < b && b <= n)) {
        VWarn("VBezierCurve2D::inq_sub_curve -- start and end values not valid\n");
        return VBezierCurve2D();
    }
    // The closed flag keeps its default, false, so the piece can itself be cut again.
    VBezierCurve2D out;
    out.curve_x = curve_x.inq_sub_curve(a, b);
    out.curve_y = curve_y.inq_sub_curve(a, b);
    // The number still counts segments of the whole curve; inq_one_intersection ignores it if the
    // piece has too few.
    out.intersection_hint = intersection_hint;
    return out;
}

std::vector<VPoint2D> VBezierCurve2D::inq_intersections(const VLineSegment2D& s) const
{
    std::vector<VPoint2D> out;
    for (unsigned int i = 0; i < inq_no_segments(); ++i) {
        const std::vector<VPoint2D> part = inq_bezier2D(i).inq_intersections(s);
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

VPoint2D VBezierCurve2D::inq_one_intersection(const VLineSegment2D& s)
{
    const int n = static_cast<int>(inq_no_segments());
    const int h = intersection_hint;
    std::vector<int> order;
    order.reserve(static_cast<size_t>(n));
    // Without a usable hint the segments are tried from the front. Hint 0 belongs here too, as
    // searching outwards from the first segment is the same walk.
    if (h < 1 || h >= n) {
        for (int i = 0; i < n; ++i)
            order.push_back(i);
    } else if (h == n - 1) {
        for (int i = h; i >= 0; --i)
            order.push_back(i);
    } else {
        // Alternates between the segments above the hint and those from the hint downwards: five
        // segments and hint 2 give the order 3, 2, 4, 1, 0. When one side runs out the other
        // continues, so each segment is tried once.
        int up = h + 1, down = h;
        while (up < n || down >= 0) {
            if (up < n)
                order.push_back(up++);
            if (down >= 0)
                order.push_back(down--);
        }
    }
    for (int i : order) {
        const std::vector<VPoint2D> crossings = inq_bezier2D(static_cast<unsigned int>(i)).inq_intersections(s);
        if (!crossings.empty()) {
            intersection_hint = i;
            return crossings.front();
        }
    }
    // A miss clears the hint, so the next search starts from the front.
    intersection_hint = -1;
    return VPoint2D();
}

VPoint2D VBezierCurve2D::inq_closest_point(const VLineSegment2D& s, double tolerance)
{
    if (!(tolerance > 0.0)) {
        VWarn("VBezierCurve2D::inq_closest_point -- tolerance must be positive\n");
        return VPoint2D();
    }
    // A crossing has distance 0 and cannot be bettered, so it ends the search. This call also
    // moves or clears the hint.
    const VPoint2D crossing = inq_one_intersection(s);
    if (crossing.inq_is_set())
        return crossing;
    double best = std::numeric_limits<double>::max();
    VPoint2D answer;
    for (unsigned int i = 0; i < inq_no_segments(); ++i) {
        const VBezier2D b = inq_bezier2D(i);
        if (!(b.inq_upper_bound_dist(s) < best))
            continue;
        const VPoint2D q = b.inq_closest_point(s, tolerance);
        const double d = s.inq_dist(q, false, false);
        // The strict test leaves a tie with the earlier segment and rejects a not-a-number
        // distance; if nothing passes, the answer stays unset.
        if (d < best) {
            best = d;
            answer = q;
        }
    }
    return answer;
}

VPoint2DVec VBezierCurve2D::inq_intersections(const VBezierCurve2D& other) const
{
    std::vector<VPoint2D> out;
    const std::vector<VBezier2D> mine = inq_segments(), theirs = other.inq_segments();
    // One budget of piece comparisons for the whole search: one pair's for
    // each segment of either curve, at most four pairs' (two segments
    // against two; a curve against itself is refined to the end over some
    // 8,000 units). Segments stacked on one another, every pair coincident,
    // cost each pair's budget before, which grew with the product of the
    // segment counts.
    const long segments = static_cast<long>(std::min<size_t>(mine.size() + theirs.size(), 4));
    // The count is shared and runs down from pair to pair, so the order of the loops decides which
    // pairs are searched finely. One segment against one starts with two pairs' budgets; three
    // against five would be eight and is held to four.
    long pairs = VBezier2D::inq_max_split_pairs() * segments;
    for (const VBezier2D& a : mine)
        for (const VBezier2D& b : theirs) {
            VPoint2DVec pair = a.inq_intersections(b, &pairs);
            // Only exactly equal positions within this pair are merged; a crossing at a joint can
            // still come from the neighbouring pair as well.
            remove_duplicates(&pair);
            out.insert(out.end(), pair.inq_p_points()->begin(), pair.inq_p_points()->end());
        }
    return VPoint2DVec(std::move(out));
}

void VBezierCurve2D::transform(const VTransform2DBase* t)
{
    if (t == nullptr) {
        VWarn("VBezierCurve2D::transform -- no transform given\n");
        return;
    }
    // Segments are rewritten in place, so their count, the parameter range and the hint remain
    // valid. A joint is mapped once for each of its two segments, from the coordinates each one
    // stores.
    for (unsigned int i = 0; i < inq_no_segments(); ++i) {
        const VBezier2D b = inq_bezier2D(i);
        set_bezier2D(i, VBezier2D(t->apply(VPoint2D(b.p0.x, b.p0.y)), t->apply(VPoint2D(b.p1.x, b.p1.y)),
                                  t->apply(VPoint2D(b.p2.x, b.p2.y)), t->apply(VPoint2D(b.p3.x, b.p3.y))));
    }
}

VXmlNode VBezierCurve2D::write_to_xml(VXmlDoc& doc) const
{
    VXmlNode node(doc, "BezierCurve2D");
    node.add_property("closed", closed);
    // Both children have the same element name, so their order alone tells x from y; read_from_xml
    // expects x first.
    node.add_child(curve_x.write_to_xml(doc));
    node.add_child(curve_y.write_to_xml(doc));
    return node;
}

bool VBezierCurve2D::read_from_xml(VXmlNode& node)
{
    node.inq_prop_val("closed", &closed);
    VXmlNode first = node.inq_first_child();
    VXmlNode second = first.is_empty() ? VXmlNode() : first.inq_next_sibling();
    curve_x = VBezierCurve1D();
    curve_y = VBezierCurve1D();
    intersection_hint = -1;
    if (!first.is_empty())
        curve_x.read_from_xml(first);
    if (!second.is_empty())
        curve_y.read_from_xml(second);
    // A missing child leaves its curve empty, so an x curve with segments and no y curve fails
    // here. With both missing the counts agree at 0, and the result is true with no segments.
    if (curve_x.inq_no_segments() != curve_y.inq_no_segments()) {
        VWarn("VBezierCurve2D::read_from_xml -- the x and y curves have different numbers of segments\n");
        curve_x = VBezierCurve1D();
        curve_y = VBezierCurve1D();
        return false;
    }
    return true;
}

}  // namespace HLXVisionLib
