// The geometric queries of VPoint2DVec and its static point generators.
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"

#include <boost/geometry.hpp>

#include <cmath>
#include <limits>

namespace HLXVisionLib {

namespace {

constexpr double largest_double = std::numeric_limits<double>::max();

// The box starts inverted, at 1e20 for the minima and -1e20 for the maxima, so the first ordinary
// point replaces all four values. With no points the inverted values are what the caller gets.
// Both inq_rect overloads build on this.
void extremes(const std::vector<VPoint2D>& points, double* x0, double* x1, double* y0, double* y1)
{
    *x0 = 1e20;
    *y0 = 1e20;
    *x1 = -1e20;
    *y1 = -1e20;
    // The set flag is not consulted here: an unset point widens the box with whatever coordinates
    // it stores.
    for (const VPoint2D& p : points) {
        *x0 = std::min(*x0, p.x);
        *x1 = std::max(*x1, p.x);
        *y0 = std::min(*y0, p.y);
        *y1 = std::max(*y1, p.y);
    }
}

// Point (u, v) of the rectangle's unit frame in image coordinates: (0, 0)
// is corner 1, (0, 1) corner 2, (1, 1) corner 4.
VPoint2D in_rect_frame(const VRect& r, double u, double v)
{
    // Offsets are measured from the centre, because the rectangle turns about it: u = 0.5 gives du
    // = 0, and u = 1 gives half the width.
    const double du = (u - 0.5) * r.width, dv = (v - 0.5) * r.height;
    const double c = std::cos(r.angle), s = std::sin(r.angle);
    return VPoint2D(r.center.x + (c * du - s * dv), r.center.y + (s * du + c * dv));
}

// Shared scan behind the closest and farthest queries. The start value must be worse than any real
// measure, or a valid point could lose to it. The callers pass strict comparisons, so the first of
// equal points wins: distances 5, 3, 3 with "less than" give index 1. The result is -1 when no set
// point beats the start.
template <typename Measure, typename Better>
int best_set_index(const std::vector<VPoint2D>& points, double start, Measure measure, Better better)
{
    int index = -1;
    double best = start;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!points[i].inq_is_set())
            continue;
        const double m = measure(points[i]);
        if (better(m, best)) {
            best = m;
            index = static_cast<int>(i);
        }
    }
    return index;
}

// Turns the -1 of best_set_index into a default-constructed point, so the point-returning queries
// need no check of their own.
VPoint2D point_or_unset(const std::vector<VPoint2D>& points, int index)
{
    return index < 0 ? VPoint2D() : points[static_cast<size_t>(index)];
}

}  // namespace

// Averages every stored point, set or not, unlike inq_mean_point, which skips the unset ones. At
// least one point is needed for a finite result, since the sums are divided by the point count.
VPoint2D VPoint2DVec::inq_mean() const
{
    double sx = 0.0, sy = 0.0;
    for (const VPoint2D& p : points) {
        sx += p.x;
        sy += p.y;
    }
    const double n = static_cast<double>(points.size());
    return VPoint2D(sx / n, sy / n);
}

// Weighted mean over the set points, where extra joins the divisor but not the sums and so draws
// the result towards the origin. For x values 2 and 4 with weights 1 and 1, extra = 0 gives 6 / 2
// = 3 and extra = 1 gives 6 / 3 = 2.
VPoint2D VPoint2DVec::inq_mean(const VArray& weights, double extra) const
{
    if (weights.inq_no_elements() != points.size()) {
        VWarn("VPoint2DVec::inq_mean(const VArray & weights): number of weights not equal to the number of points");
        return VPoint2D();
    }
    double sx = 0.0, sy = 0.0, sw = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (!points[i].inq_is_set())
            continue;
        // Weights are matched by position in the whole vector, so an unset point still uses up its
        // slot and the later weights stay aligned.
        const double w = weights.inq_data_ptr()[i];
        sx += w * points[i].x;
        sy += w * points[i].y;
        sw += w;
    }
    return VPoint2D(sx / (sw + extra), sy / (sw + extra));
}

VPoint2D VPoint2DVec::inq_mean_point() const
{
    double sx = 0.0, sy = 0.0;
    unsigned int n = 0;
    for (const VPoint2D& p : points) {
        if (!p.inq_is_set())
            continue;
        sx += p.x;
        sy += p.y;
        ++n;
    }
    // Without this test a vector holding only unset points would divide 0 by 0; it yields a
    // default-constructed point instead.
    if (n == 0)
        return VPoint2D();
    return VPoint2D(sx / n, sy / n);
}

VRect VPoint2DVec::inq_rect() const
{
    double x0, x1, y0, y1;
    extremes(points, &x0, &x1, &y0, &y1);
    return VRect(VPoint2D(x0, y0), VPoint2D(x1, y1));
}

VRect VPoint2DVec::inq_rect(const std::vector<VPoint2DVec>& vectors)
{
    // These starts lie beyond the 1e20 that extremes uses. An empty member vector reports 1e20 and
    // -1e20, which cannot move a bound already set by points of smaller magnitude, so empty
    // vectors may be mixed in freely.
    double X0 = 1e100, Y0 = 1e100, X1 = -1e100, Y1 = -1e100;
    for (const VPoint2DVec& v : vectors) {
        double x0, x1, y0, y1;
        extremes(v.points, &x0, &x1, &y0, &y1);
        X0 = std::min(X0, x0);
        X1 = std::max(X1, x1);
        Y0 = std::min(Y0, y0);
        Y1 = std::max(Y1, y1);
    }
    return VRect(VPoint2D(X0, Y0), VPoint2D(X1, Y1));
}

// Returns the smallest x and, if index is given, where it first occurs. The index is written only
// when some x is below 1e20, so for an empty vector the caller's variable keeps its old value and
// 1e20 is returned. The other three extreme queries follow the same pattern.
double VPoint2DVec::inq_min_x(int* index) const
{
    double best = 1e20;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].x < best) {
            best = points[i].x;
            if (index)
                *index = static_cast<int>(i);
        }
    return best;
}

double VPoint2DVec::inq_min_y(int* index) const
{
    double best = 1e20;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].y < best) {
            best = points[i].y;
            if (index)
                *index = static_cast<int>(i);
        }
    return best;
}

// The maximum starts from -1e20, so negative coordinates are found too: for -7 and -3 the result
// is -3.
double VPoint2DVec::inq_max_x(int* index) const
{
    double best = -1e20;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].x > best) {
            best = points[i].x;
            if (index)
                *index = static_cast<int>(i);
        }
    return best;
}

double VPoint2DVec::inq_max_y(int* index) const
{
    double best = -1e20;
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].y > best) {
            best = points[i].y;
            if (index)
                *index = static_cast<int>(i);
        }
    return best;
}

// Starting from the largest double lets any ordinary distance win, so -1 means that no usable set
// point was there.
int VPoint2DVec::inq_closest_point_index(const VPoint2D& p) const
{
    return best_set_index(
        points, largest_double, [&](const VPoint2D& q) { return q.inq_dist(p); },
        [](double m, double b) { return m < b; });
}

int VPoint2DVec::inq_farthest_point_index(const VPoint2D& p) const
{
    // Distances are never negative, so a start of -1 lets even a point lying exactly on p be
    // chosen; a start of 0 would miss it.
    return best_set_index(
        points, -1.0, [&](const VPoint2D& q) { return q.inq_dist(p); }, [](double m, double b) { return m > b; });
}

VPoint2D VPoint2DVec::inq_closest_point(const VPoint2D& p) const
{
    return point_or_unset(points, inq_closest_point_index(p));
}

VPoint2D VPoint2DVec::inq_farthest_point(const VPoint2D& p) const
{
    return point_or_unset(points, inq_farthest_point_index(p));
}

// The same selection as for a point, with the distance to the segment as the measure; unset points
// are skipped and ties go to the earlier point.
VPoint2D VPoint2DVec::inq_closest_point(const VLineSegment2D& s) const
{
    return point_or_unset(points, best_set_index(
                                      points, largest_double,
                                      [&](const VPoint2D& q) { return s.inq_dist(q, false, false, nullptr); },
                                      [](double m, double b) { return m < b; }));
}

VPoint2D VPoint2DVec::inq_farthest_point(const VLineSegment2D& s) const
{
    return point_or_unset(points, best_set_index(
                                      points, -1.0,
                                      [&](const VPoint2D& q) { return s.inq_dist(q, false, false, nullptr); },
                                      [](double m, double b) { return m > b; }));
}

// Compares squared distances, which order the points as the distances do and spare the root. Unset
// points take part here, unlike in inq_closest_point.
VPoint2D VPoint2DVec::inq_arg_minimum_distance(const VPoint2D& p) const
{
    if (points.empty())
        return VPoint2D();
    size_t index = 0;
    double best = 1e10;
    for (size_t i = 0; i < points.size(); ++i) {
        const double d = points[i].inq_square_dist(p);
        if (d < best) {
            best = d;
            index = i;
            // Nothing can be nearer than 0, so the scan may stop; this also keeps the first exact
            // match.
            if (d == 0)
                break;
        }
    }
    return points[index];
}

// The result is capped at 1e10, which is also what an empty vector gives. Unset points are
// measured like the others.
double VPoint2DVec::inq_minimum_distance(const VPoint2D& p) const
{
    double best = 1e10;
    for (const VPoint2D& q : points) {
        best = std::min(best, q.inq_dist(p));
        if (best == 0)
            break;
    }
    return best;
}

// Gives the first point that inq_is_close accepts with a tolerance of 1e-10, or -1.
// inq_contains_point uses operator== instead, so the two need not agree on a nearly equal point.
int VPoint2DVec::inq_point_index(const VPoint2D& p) const
{
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i].inq_is_close(p, 1e-10))
            return static_cast<int>(i);
    return -1;
}

bool VPoint2DVec::inq_contains_point(const VPoint2D& p) const
{
    return std::any_of(points.begin(), points.end(), [&](const VPoint2D& q) { return q == p; });
}

VPoint2DVec VPoint2DVec::inq_nearby_points(const VPoint2D& p, double d) const
{
    // Two comparisons a point: a team would never pay for itself, and the
    // points keep their order.
    VPoint2DVec out;
    // The neighbourhood is an open square of half-width d, not a circle: with d = 4 an offset of
    // (3, 3) is kept although its distance is about 4.24, and an offset of exactly 4 along either
    // axis is dropped.
    for (const VPoint2D& q : points)
        if (std::fabs(q.x - p.x) < d && std::fabs(q.y - p.y) < d)
            out.points.push_back(q);
    return out;
}

// Keeps the points strictly nearer to the line than d, in their original order; d = 0 therefore
// selects none, even on the line.
VPoint2DVec VPoint2DVec::inq_nearby_points(const VLine2D& line, double d) const
{
    VPoint2DVec out;
    for (const VPoint2D& q : points)
        if (line.inq_distance_to_point(q) < d)
            out.points.push_back(q);
    return out;
}

VPoint2DVec VPoint2DVec::inq_nearby_points(const VLineSegment2D& s, double d) const
{
    VPoint2DVec out;
    for (const VPoint2D& q : points)
        if (s.inq_distance_to_point(q, false, false, nullptr) < d)
            out.points.push_back(q);
    return out;
}

// Pairs point i with point i of the other vector and stores the result in row i of a single
// column. Differing sizes have no such pairing and give an empty array.
VArray VPoint2DVec::inq_squared_dist(const VPoint2DVec& other) const
{
    if (other.points.size() != points.size()) {
        VWarn("VPoint2DVec::inq_squared_dist To calculate distances between arrays they must be the same size");
        return VArray();
    }
    VArray out(inq_no_points(), 1);
    for (size_t i = 0; i < points.size(); ++i)
        out.inq_data_ptr()[i] = points[i].inq_square_dist(other.points[i]);
    return out;
}

VArray VPoint2DVec::inq_dist(const VPoint2DVec& other) const
{
    // Checked before the call so that the root is taken only of a filled array.
    if (other.points.size() != points.size()) {
        VWarn("VPoint2DVec::inq_squared_dist To calculate distances between arrays they must be the same size");
        return VArray();
    }
    return inq_squared_dist(other).inq_sqrt_pointwise();
}

// Every point is measured against every other-vector point, so the sizes may differ: 2 points
// against 3 give a 2 x 3 array, with this vector along the rows.
VArray VPoint2DVec::inq_dist_all(const VPoint2DVec& other) const
{
    VArray out(inq_no_points(), other.inq_no_points());
    for (unsigned int i = 0; i < inq_no_points(); ++i)
        for (unsigned int j = 0; j < other.inq_no_points(); ++j)
            *out.inq_data_ptr(i, j) = points[i].inq_dist(other.points[j]);
    return out;
}

VContour VPoint2DVec::calculate_convex_hull(const std::vector<VPoint2D>& points)
{
    // This counts all points, set or not; unset ones are dropped only afterwards, so fewer than
    // three may reach Boost.
    if (points.size() < 3)
        return VContour();
    using bpoint = VPoint2D::boost_point;
    boost::geometry::model::multi_point<bpoint> input;
    for (const VPoint2D& p : points)
        if (p.inq_is_set())
            input.push_back(p.to_boost_point());
    VContour hull(true);
    if (input.empty())
        return hull;
    boost::geometry::model::ring<bpoint> ring;
    boost::geometry::convex_hull(input, ring);
    const size_t k = ring.size();
    // Boost's default ring is closed, repeating its first point at the end. The last entry is held
    // back here: A, B, C, A adds A, B, C. Writing i + 1 < k rather than i < k - 1 keeps an empty
    // ring from wrapping the unsigned size.
    for (size_t i = 0; i + 1 < k; ++i)
        hull.add_point(VPoint2D(ring[i].x(), ring[i].y()));
    // The held-back entry is added only if it differs from the first, so no point is lost should
    // the ring be open.
    if (k > 0 && (ring[k - 1].x() != ring[0].x() || ring[k - 1].y() != ring[0].y()))
        hull.add_point(VPoint2D(ring[k - 1].x(), ring[k - 1].y()));
    return hull;
}

VContour VPoint2DVec::inq_convex_hull() const
{
    return calculate_convex_hull(points);
}

VPoint2DVec VPoint2DVec::edge_points_vector(const VRect& r, unsigned int n)
{
    VPoint2DVec out(r);
    const double w = r.width, h = r.height;
    // A zero n or side would make the step, or the fractions k * s / w and k * s / h, divide by
    // zero.
    if (n == 0 || w == 0 || h == 0)
        return out;
    // The shorter side is cut into n steps and the longer one uses the same spacing. For a 4 x 2
    // rectangle and n = 2, s = 1, nw = 4 and nh = 2, which adds 8 points on one pair of sides and
    // 4 on the other.
    const double s = VMin(w, h) / n;
    const int nw = VFloor(w / s), nh = VFloor(h / s);
    for (int k = 1; k <= nw; ++k) {
        out.push_back(in_rect_frame(r, k * s / w, 0.0));
        out.push_back(in_rect_frame(r, k * s / w, 1.0));
    }
    for (int k = 1; k <= nh; ++k) {
        out.push_back(in_rect_frame(r, 0.0, k * s / h));
        out.push_back(in_rect_frame(r, 1.0, k * s / h));
    }
    return out;
}

VPoint2DVec VPoint2DVec::grid_points_vector(const VRect& r, unsigned int n)
{
    VPoint2DVec out(r);
    const double w = r.width, h = r.height;
    const double m = VMin(w, h);
    // Written as a negation so that a NaN size is turned away along with zero and negative ones.
    if (!(m > 0) || n == 0)
        return out;
    const double s = m / n;
    // Largest whole number of steps that ends strictly before L. For L / s = 4.5, g is 5 and the
    // count 4; for L / s = 4, g is again 5, but step 4 would land on the far edge, so the count
    // drops to 3.
    auto count = [s](double L) {
        const int g = VFloor(L / s + 1.0);
        int c = g - 1;
        if (static_cast<double>(g - 1) == L / s)
            --c;
        return c;
    };
    const int cw = count(w), ch = count(h);
    // The points added from here on are measured from (0, 0) along the sides; the rectangle's
    // centre and angle are not applied.
    if (cw >= 2)
        for (int k = 1; k <= cw - 1; ++k) {
            out.push_back(VPoint2D(k * s, 0.0));
            out.push_back(VPoint2D(k * s, h));
        }
    if (ch >= 2)
        for (int k = 1; k <= ch - 1; ++k) {
            out.push_back(VPoint2D(0.0, k * s));
            out.push_back(VPoint2D(w, k * s));
        }
    if (cw >= 2 && ch >= 2)
        for (int i = 1; i <= cw - 1; ++i)
            for (int j = 1; j <= ch - 1; ++j)
                out.push_back(VPoint2D(i * s, j * s));
    return out;
}

// Coordinates are drawn between 0 and the side less 1, relative to the rectangle's own origin; its
// centre and angle play no part.
VPoint2DVec VPoint2DVec::random_uniform_in_rect_vector(const VRect& r, unsigned int n)
{
    VPoint2DVec out;
    out.points.reserve(n);
    for (unsigned int i = 0; i < n; ++i) {
        // x is drawn before y for each point; swapping the draws would give other points from the
        // same generator state.
        const double x = VRandUniform(0.0, r.width - 1);
        const double y = VRandUniform(0.0, r.height - 1);
        out.points.emplace_back(x, y);
    }
    return out;
}

}  // namespace HLXVisionLib
