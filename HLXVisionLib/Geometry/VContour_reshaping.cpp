// VContour: resampled, simplified, hulled, moved and extended copies,
// blends of two contours, runs cut by a mask and walks around labelled
// regions.
#include "HLXVisionLib/Geometry/VContour.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Arrays/VArrayInt.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"

#include <boost/geometry.hpp>

#include <cmath>
#include <deque>

namespace HLXVisionLib {

namespace {

// Resampling refuses to make more points than this.
constexpr long long max_resampled_points = 1LL << 26;

// Positive when p lies left of the line from a to b with y up.
double left_of(const VPoint2D& a, const VPoint2D& b, const VPoint2D& p)
{
    // The cross product is twice the signed area of triangle a, b, p. For a = (0, 0), b = (1, 0)
    // and p = (0, 1) it gives 1, and p = (0, -1) gives -1.
    return (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
}

bool near_zero(double v)
{
    // The limit applies to a cross product, not to a distance, so what counts as collinear depends
    // on segment length. On a segment of length 100, a point must be within 0.00001 of the line to
    // count as on it.
    return std::abs(v) < 0.001;
}

bool strictly_left(double v)
{
    return v > 0 && !near_zero(v);
}

// The outward normal of segment (a, b) of the polygon given.
VPoint2D outward_normal(const VLineSegment2D& s, const VContour::boost_polygon& polygon)
{
    // The probe lies one normal away from the middle of the segment. If the polygon covers it,
    // borders included, the normal pointed inwards and is flipped. An outer ring of fewer than
    // four stored points is not probed and keeps the normal as it came.
    const VPoint2D v = s.inq_normal(true);
    const VPoint2D probe = s.inq_midpoint() + v;
    if (polygon.outer().size() >= 4 && boost::geometry::covered_by(probe.to_boost_point(), polygon))
        return -v;
    return v;
}

// Every point of a closed contour of three or more points moved by d along
// its outward joint normal; the polygon is built once for all probes.
VContour moved_along_joints(const VContour& c, double d)
{
    // Open contours and those with fewer than three points come back unchanged, which also keeps
    // the modulo arithmetic below away from n = 0.
    const unsigned int n = c.inq_no_points();
    if (!c.inq_closed() || n < 3)
        return c;
    const VContour::boost_polygon polygon = c.to_boost_polygon();
    std::vector<VPoint2D> normals(n);
    for (unsigned int i = 0; i < n; ++i)
        normals[i] = outward_normal(VLineSegment2D(c.points[i], c.points[(i + 1) % n]), polygon);
    VContour out(c);
    for (unsigned int i = 0; i < n; ++i) {
        // Point i joins segments i - 1 and i; adding n before subtracting 1 keeps the unsigned
        // index from wrapping at i = 0. The sum is normalised, so the point itself moves by d and
        // not its edges. With normals (1, 0) and (0, 1) and d = 2 a corner moves by about (1.41,
        // 1.41), so both edges shift by 1.41.
        const VPoint2D joint = (normals[(i + n - 1) % n] + normals[i]).inq_normalise();
        out.points[i] = c.points[i] + joint * d;
    }
    return out;
}

}  // namespace

// --- Normals ------------------------------------------------------------------------

VPoint2D VContour::inq_unit_vector_segment_out(int i) const
{
    // Same flip test as outward_normal, but asked of the contour itself on every call, so moving a
    // whole contour goes through moved_along_joints instead.
    const VLineSegment2D s = inq_line_segment(static_cast<unsigned int>(i));
    const VPoint2D v = s.inq_normal(true);
    if (inq_point_inside(s.inq_midpoint() + v))
        return -v;
    return v;
}

VPoint2D VContour::inq_unit_vector_segment_in(int i) const
{
    return -inq_unit_vector_segment_out(i);
}

VPoint2D VContour::inq_unit_vector_joint_out(int i) const
{
    // Point 0 takes the last segment as its predecessor, so the contour is treated as closed here
    // whatever its flag says.
    const int n = static_cast<int>(points.inq_no_points());
    const int before = i == 0 ? n - 1 : i - 1;
    return (inq_unit_vector_segment_out(before) + inq_unit_vector_segment_out(i)).inq_normalise();
}

VPoint2D VContour::inq_unit_vector_joint_in(int i) const
{
    return -inq_unit_vector_joint_out(i);
}

// --- Resampling ------------------------------------------------------------------------

VContour VContour::inq_subdivide(int k) const
{
    // Cuts every segment into k equal pieces. Fewer than two points, or too many requested, give
    // an empty contour, whereas k <= 0 gives an unchanged copy; subdivide stores whichever of
    // these comes back.
    const unsigned int n = points.inq_no_points();
    VContour out(closed);
    if (n < 2)
        return out;
    if (k <= 0)
        return *this;
    // Each segment yields k points and an open contour one more for its end. Three points with k =
    // 2 give 6 when closed and 2 * 2 + 1 = 5 when open. The product is formed in 64 bits so that
    // it can be compared with the limit before anything is allocated.
    const long long total = static_cast<long long>(closed ? n : n - 1) * k + (closed ? 0 : 1);
    if (total > max_resampled_points) {
        VWarn("VContour::inq_subdivide -- too many points requested\n");
        return out;
    }
    std::vector<VPoint2D> p;
    p.reserve(static_cast<size_t>(total));
    const unsigned int segments = closed ? n : n - 1;
    for (unsigned int i = 0; i < segments; ++i) {
        const VLineSegment2D s(points[i], points[(i + 1) % n]);
        // j stops before k because the end of a segment is added as the start of the next one.
        // Only the last point of an open contour has no such successor and is appended after the
        // loop.
        for (int j = 0; j < k; ++j)
            p.push_back(s.inq_point_at_prop_along(static_cast<double>(j) / k));
    }
    if (!closed)
        p.push_back(points[n - 1]);
    out.points = VPoint2DVec(std::move(p));
    return out;
}

void VContour::subdivide(int k)
{
    *this = inq_subdivide(k);
}

VContour VContour::inq_subdivide_max_length(double max_len) const
{
    // Works in two passes: the first counts the pieces of each segment and checks the total, the
    // second makes the points. Unlike inq_subdivide, every refusal returns an unchanged copy.
    const unsigned int n = points.inq_no_points();
    if (n < 2)
        return *this;
    // The negated comparison also rejects NaN.
    if (!(max_len > 0) || !std::isfinite(max_len)) {
        VWarn("VContour::inq_subdivide_max_length -- the length must be positive\n");
        return *this;
    }
    const unsigned int segments = closed ? n : n - 1;
    std::vector<int> pieces(segments);
    long long total = closed ? 0 : 1;
    for (unsigned int i = 0; i < segments; ++i) {
        const double q = points[i].inq_dist(points[(i + 1) % n]) / max_len;
        // Tested before the conversion to int, and written negated so that a NaN or infinite
        // length from non-finite points is refused too.
        if (!(q <= static_cast<double>(max_resampled_points))) {
            VWarn("VContour::inq_subdivide_max_length -- too many points requested\n");
            return *this;
        }
        // A length of 10 with max_len 4 gives q = 2.5 and so 3 pieces of 3.33. Coincident
        // neighbours give 0 pieces, but their start point is still added below, hence the minimum
        // of 1 in the total.
        pieces[i] = VCeil(q);
        total += std::max(pieces[i], 1);
    }
    if (total > max_resampled_points) {
        VWarn("VContour::inq_subdivide_max_length -- too many points requested\n");
        return *this;
    }
    std::vector<VPoint2D> p;
    p.reserve(static_cast<size_t>(total));
    for (unsigned int i = 0; i < segments; ++i) {
        const VPoint2D& a = points[i];
        const VPoint2D& b = points[(i + 1) % n];
        const int c = pieces[i];
        p.push_back(a);
        for (int j = 1; j < c; ++j)
            p.push_back(a + (b - a) * (static_cast<double>(j) / c));
    }
    if (!closed)
        p.push_back(points[n - 1]);
    VContour out(closed);
    out.points = VPoint2DVec(std::move(p));
    return out;
}

void VContour::subdivide_max_length(double max_len)
{
    *this = inq_subdivide_max_length(max_len);
}

VContour VContour::inq_simplify_contour(double tolerance) const
{
    // Greedy single pass. The anchor is the last point kept, and candidates holds the points
    // passed since then, which a straight line from the anchor has to approximate. For (0,0),
    // (1,0), (2,0), (2,1), (2,2), open, with tolerance 0.5, the line to (2,1) misses (2,0) by
    // 0.89, so (2,0) is kept and the result is (0,0), (2,0), (2,2).
    const unsigned int n = points.inq_no_points();
    if (n <= 2)
        return *this;
    VContour out(closed);
    out.points.push_back(points[0]);
    VPoint2D anchor = points[0];
    std::vector<VPoint2D> candidates{points[1]};
    auto largest_dist = [&candidates](const VLineSegment2D& s) {
        double d = 0.0;
        for (const VPoint2D& q : candidates)
            d = std::max(d, s.inq_dist(q, false, false));
        return d;
    };
    unsigned int k = 2;
    while (k < n) {
        const double d = largest_dist(VLineSegment2D(anchor, points[k]));
        // The comparison is strict, so with tolerance 0 even exactly collinear points fail it.
        if (tolerance > d) {
            candidates.push_back(points[k]);
            ++k;
            continue;
        }
        ++k;
        if (k < n) {
            // The last candidate is the furthest point the line could still reach, so it becomes
            // the new anchor. The point that failed is now at k - 1 and starts the new candidate
            // list, which therefore is never empty when back() is called.
            anchor = candidates.back();
            out.points.push_back(anchor);
            candidates.assign(1, points[k - 1]);
        }
    }
    if (closed) {
        if (largest_dist(VLineSegment2D(anchor, points[0])) > tolerance)
            out.points.push_back(candidates.back());
    } else {
        out.points.push_back(points[n - 1]);
    }
    return out;
}

// --- Hull -------------------------------------------------------------------------------

VContour VContour::inq_convex_hull() const
{
    // Melkman's algorithm: one pass over the points with a double-ended queue holding the hull so
    // far. It relies on the points following a polyline that does not cross itself. The same point
    // sits at both ends of the queue, so a new point is tested against the hull edges next to it
    // at either end.
    const unsigned int n = points.inq_no_points();
    if (n < 3)
        return *this;
    std::deque<VPoint2D> d;
    const VPoint2D &p0 = points[0], &p1 = points[1], &p2 = points[2];
    // The starting triangle is ordered to turn left, since every later test takes left as inside.
    if (strictly_left(left_of(p0, p1, p2)))
        d = {p2, p0, p1, p2};
    else
        d = {p2, p1, p0, p2};
    auto front_turn = [&d](const VPoint2D& p) { return left_of(d[0], d[1], p); };
    auto back_turn = [&d](const VPoint2D& p) { return left_of(d[d.size() - 2], d[d.size() - 1], p); };
    for (unsigned int i = 3; i < n; ++i) {
        const VPoint2D& p = points[i];
        const double f = front_turn(p), b = back_turn(p);
        // A point left of, or on, both end edges lies within the current hull and changes nothing.
        if ((f > 0 || near_zero(f)) && (b > 0 || near_zero(b)))
            continue;
        // The queue keeps two elements at least, so both turns stay defined
        // even on a polyline that is not simple.
        while (d.size() > 2 && !strictly_left(back_turn(p)))
            d.pop_back();
        // The new point goes on both ends, after the edges it makes obsolete are popped. For the
        // square (0,0), (2,0), (2,2), (0,2) the last point pops nothing at the back and the old
        // (2,2) at the front.
        d.push_back(p);
        while (d.size() > 2 && !strictly_left(front_turn(p)))
            d.pop_front();
        d.push_front(p);
    }
    VContour out(true);
    // Leaves out the last element, which repeats the first; the closed flag supplies that edge.
    std::vector<VPoint2D> hull(d.begin(), d.end() - 1);
    out.points = VPoint2DVec(std::move(hull));
    return out;
}

// --- Moving, scaling, extending --------------------------------------------------------

VContour VContour::inq_dilate(double d) const
{
    // A negative d moves the points inwards. The number of points stays the same.
    return moved_along_joints(*this, d);
}

void VContour::dilate(double d)
{
    *this = inq_dilate(d);
}

VContour VContour::inq_erode(double d) const
{
    return moved_along_joints(*this, -d);
}

void VContour::erode(double d)
{
    *this = inq_erode(d);
}

VContour VContour::inq_scale_contour(double factor) const
{
    // An open contour only causes a warning; it is still scaled, and the result is closed.
    if (!closed)
        VWarn("VContour::inq_expand_contour only works for closed contours\n");
    // The centroid stays fixed and distances from it are multiplied: with c = (5, 5) and factor
    // 1.5, (7, 5) goes to (8, 5).
    const VPoint2D c = inq_centroid();
    VContour out(true);
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        out.points.push_back(c + (points[i] - c) * factor);
    return out;
}

void VContour::extrapolate(double fraction)
{
    // Continues the contour by reflecting its final points through the last one. Points with x =
    // 0, 1, 3 and a large enough fraction gain 5 and then 6.
    const unsigned int n = points.inq_no_points();
    if (!(fraction > 0) || n < 2)
        return;
    // Only the n - 1 points before the last one can be mirrored.
    const double wanted = std::ceil(n * fraction);
    // Ten points and fraction 0.25 ask for ceil(2.5) = 3 new points. The cap is applied while the
    // value is still a double, so a huge fraction never reaches the cast.
    const unsigned int count = wanted >= n - 1 ? n - 1 : static_cast<unsigned int>(wanted);
    // Copied because the loop grows the vector it comes from; n likewise keeps the old size, so
    // only original points are mirrored.
    const VPoint2D last = points[n - 1];
    for (unsigned int i = 0; i < count; ++i)
        points.push_back(last * 2 - points[n - 2 - i]);
}

VContour VContour::inq_weighted_sum(const VContour& a, const VContour& b, const VArray& w)
{
    // Computes w * a + (1 - w) * b for each point: weight 1 gives a, 0 gives b, and x values 10
    // and 2 with weight 0.25 give 4. The closed flag comes from a, and a size mismatch returns an
    // empty contour.
    const unsigned int n = a.inq_no_points();
    VContour out(a.closed);
    if (b.inq_no_points() != n || w.inq_no_elements() != n) {
        VWarn("VContour::inq_weighted_sum -- the contours and weights differ in size\n");
        return out;
    }
    const double* wi = w.inq_data_ptr();
    std::vector<VPoint2D> p;
    p.reserve(n);
    for (unsigned int i = 0; i < n; ++i)
        p.push_back(a.points[i] * wi[i] - b.points[i] * (wi[i] - 1));
    out.points = VPoint2DVec(std::move(p));
    return out;
}

// --- Runs and tracing ------------------------------------------------------------------

VContourVec VContour::inq_connected_contours_from_point_mask(const VArray& mask) const
{
    // A positive value starts a run and only an exact zero ends it, so negative values prolong a
    // run but cannot start one. The mask 1, -1, 0, -1, 2 gives points 0 to 1 and point 4. Runs are
    // not joined across the end of a closed contour.
    const unsigned int n = points.inq_no_points();
    VContourVec out;
    if (mask.inq_no_elements() < n) {
        VWarn("VContour::inq_connected_contours_from_point_mask -- the mask has fewer elements than points\n");
        return out;
    }
    const double* m = mask.inq_data_ptr();
    // The range is half open: the point at to is left out.
    auto run = [this](unsigned int from, unsigned int to) {
        std::vector<VPoint2D> p(points.inq_p_points()->begin() + from, points.inq_p_points()->begin() + to);
        return VContour(p, false);
    };
    bool open = false;
    unsigned int start = 0;
    for (unsigned int i = 0; i < n; ++i) {
        if (!open && m[i] > 0) {
            open = true;
            start = i;
        } else if (open && m[i] == 0) {
            out.push_back(run(start, i));
            open = false;
        }
    }
    // A run still open at the end (its last values may be negative) reaches
    // the last point.
    if (open)
        out.push_back(run(start, n));
    return out;
}

VContour VContour::trace_contour_from(VArrayInt labels, int index)
{
    VContour out(false);
    const long long cols = labels.inq_no_cols(), rows = labels.inq_no_rows();
    // An empty map rejects every index here, so the division by cols below cannot be by zero.
    if (index < 0 || index >= cols * rows) {
        VWarn("VContour::trace_contour_from -- the index lies outside the label map\n");
        return out;
    }
    // Eight neighbour steps starting with y - 1 and turning clockwise when y points down.
    static const int step_x[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int step_y[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    const int label = labels.inq(static_cast<unsigned int>(index));
    // The index counts row by row: 7 in a map of 5 columns is x = 2, y = 1.
    const long long x0 = index % cols, y0 = index / cols;
    out.points.push_back(VPoint2D(static_cast<double>(x0), static_cast<double>(y0)));
    long long x = x0, y = y0;
    int dir = 0;
    // The walk's state is a pixel of the region and a direction, so a walk
    // of more than 8 x the region's pixel count steps repeats itself without
    // coming back to the start pixel.
    long long region = 0;
    const int* l = labels.inq_data_ptr();
    for (long long i = 0; i < cols * rows; ++i)
        region += l[i] == label ? 1 : 0;
    const long long max_steps = 8 * region;
    for (long long step = 0; step < max_steps; ++step) {
        bool moved = false;
        // The search begins with the direction of the previous step, so the walk goes straight on
        // while it can and otherwise takes the first clockwise turn that stays on the label.
        for (int k = 0; k < 8; ++k) {
            const int dd = (dir + k) % 8;
            const long long nx = x + step_x[dd], ny = y + step_y[dd];
            // Must precede the lookup, whose unsigned casts would turn -1 into a huge index.
            if (nx < 0 || ny < 0 || nx >= cols || ny >= rows)
                continue;
            if (labels.inq(static_cast<unsigned int>(ny), static_cast<unsigned int>(nx)) != label)
                continue;
            x = nx;
            y = ny;
            dir = dd;
            moved = true;
            break;
        }
        // A pixel without equal neighbours ends the walk at once, leaving a single point.
        if (!moved)
            break;
        out.points.push_back(VPoint2D(static_cast<double>(x), static_cast<double>(y)));
        // The start pixel has already been added again at this point, so a walk that returns ends
        // with a repeat of its first point, although the contour is flagged open.
        if (x == x0 && y == y0)
            break;
    }
    return out;
}

}  // namespace HLXVisionLib

int is_point_right_center_left(const HLXVisionLib::VPoint2D& a, const HLXVisionLib::VPoint2D& b,
                               const HLXVisionLib::VPoint2D& c)
{
    // Same formula and tolerance as the hull's tests: 1 means c is left of a to b with y up, -1
    // right, 0 nearly collinear. For (0, 0), (1, 0), (0, 1) the result is 1.
    const double cross = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (std::abs(cross) < 0.001)
        return 0;
    return cross > 0 ? 1 : -1;
}
