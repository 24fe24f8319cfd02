#include "HLXVisionLib/Curves/VBezier2D.h"

#include "HLXVisionLib/Base/VMathFunctions.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Curves/VBezier1D.h"
#include "HLXVisionLib/Curves/VCubicSpline1D.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DSim.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <utility>

namespace HLXVisionLib {

namespace {

// A ternary search shrinks its interval to two thirds per step; past this
// many steps a double interval inside [0, 1] cannot shrink any further.
constexpr int max_search_steps = 200;
// Subdivision depth at which two segments' pieces are 2^-60 of the
// segments: far below the 0.1 boxes of any finite curve.
constexpr int max_split_depth = 60;
// Pairs of pieces one crossing search may compare. Coincident stretches
// keep about three overlapping pairs per piece at every level, so two
// coincident segments of length L need about 6 L / 0.1 comparisons: a
// 2,000 px pair stays well inside; beyond the budget the remaining pairs
// are reported at the size they have reached.
constexpr long max_split_pairs = 1L << 17;
// A cubic coefficient this small against the largest one is rounding (a
// straight or quadratic segment mapped onto the line): the equation is
// solved one degree lower and the roots polished on the full cubic.
constexpr double negligible_coefficient = 1e-9;

// Overlap of the open extents of two axis-aligned boxes. Unlike the
// rectangle's own test this keeps boxes of zero width or height, the boxes
// of straight horizontal and vertical segments.
bool boxes_overlap(const VRect& a, const VRect& b)
{
    return VRect::inq_intersects(a.inq_min_x(), a.inq_max_x(), a.inq_min_y(), a.inq_max_y(), b.inq_min_x(),
                                 b.inq_max_x(), b.inq_min_y(), b.inq_max_y());
}

double cubic_value(double a, double b, double c, double d, double t)
{
    return ((a * t + b) * t + c) * t + d;
}

// Newton steps on the full cubic from a root of the lower-degree equation,
// kept while they lower the residual.
double polish_root(double a, double b, double c, double d, double t)
{
    double f = cubic_value(a, b, c, d, t);
    for (int i = 0; i < 8 && f != 0.0; ++i) {
        const double df = (3 * a * t + 2 * b) * t + c;
        if (df == 0.0 || !std::isfinite(df))
            break;
        const double next = t - f / df;
        const double fn = cubic_value(a, b, c, d, next);
        if (!(std::fabs(fn) < std::fabs(f)))
            break;
        t = next;
        f = fn;
    }
    return t;
}

// The real roots of a t^3 + b t^2 + c t + d. A proper cubic goes to
// VSolveCubic, which needs a clearly non-zero a; without one the quadratic
// or the linear equation is solved (roots ascending). A polynomial that is
// zero everywhere (a segment lying along the line) has no crossing roots.
std::vector<double> cubic_roots(double a, double b, double c, double d)
{
    const double scale = std::max(std::max(std::fabs(a), std::fabs(b)), std::max(std::fabs(c), std::fabs(d)));
    if (scale == 0.0 || !std::isfinite(scale))
        return {};
    const double tiny = negligible_coefficient * scale;
    if (std::fabs(a) > tiny)
        return VSolveCubic(a, b, c, d);
    std::vector<double> roots;
    if (std::fabs(b) > tiny) {
        const double disc = c * c - 4 * b * d;
        if (disc < 0.0)
            return {};
        const double q = -0.5 * (c + (c < 0 ? -std::sqrt(disc) : std::sqrt(disc)));
        if (q == 0.0) {
            roots.push_back(0.0);
        } else {
            roots.push_back(q / b);
            if (disc > 0.0)
                roots.push_back(d / q);
        }
    } else if (std::fabs(c) > tiny) {
        roots.push_back(-d / c);
    } else {
        return {};
    }
    for (double& t : roots)
        t = polish_root(a, b, c, d, t);
    std::sort(roots.begin(), roots.end());
    return roots;
}

bool finite_point(const VPoint2D& p)
{
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

VBezier2D::VBezier2D(const VPoint2DVec& points)
{
    if (points.inq_no_points() != 4) {
        VWarn("VBezier2D::VBezier2D(VPoint2DVec) -- must have four points\n");
        return;
    }
    p0 = points[0];
    p1 = points[1];
    p2 = points[2];
    p3 = points[3];
}

VBezier1D VBezier2D::inq_bezier_x() const
{
    return VBezier1D(p0.x, p1.x, p2.x, p3.x);
}

VBezier1D VBezier2D::inq_bezier_y() const
{
    return VBezier1D(p0.y, p1.y, p2.y, p3.y);
}

VPoint2D VBezier2D::inq_position(double t) const
{
    return VPoint2D(inq_bezier_x().inq_position(t), inq_bezier_y().inq_position(t));
}

VRect VBezier2D::inq_bounding_box() const
{
    const VBezier1D bx = inq_bezier_x(), by = inq_bezier_y();
    const double x0 = bx.inq_min(), x1 = bx.inq_max(), y0 = by.inq_min(), y1 = by.inq_max();
    VRect r;
    r.set_by_top_left(VPoint2D(x0, y0), x1 - x0, y1 - y0, 0.0);
    return r;
}

double VBezier2D::inq_nearest_parameter(const VPoint2D& p) const
{
    double best = std::min(p.inq_dist(inq_position(0.0)), p.inq_dist(inq_position(1.0)));
    std::deque<std::pair<double, double>> queue;
    for (int i = 0; i < 10; ++i)
        queue.emplace_back(i / 10.0, (i + 1) / 10.0);
    while (!queue.empty()) {
        const double lo = queue.front().first, hi = queue.front().second;
        queue.pop_front();
        const double dlo = p.inq_dist(inq_position(lo)), dhi = p.inq_dist(inq_position(hi));
        const double m = (lo + hi) / 2;
        const bool narrow = hi - lo < 0.01;
        if (dlo <= best && dhi > best) {
            if (narrow)
                return lo;
            best = dlo;
        } else if (dlo <= best && dhi <= best) {
            if (narrow)
                return m;
            const double smaller = std::min(dlo, dhi);
            if (smaller < 1.0)
                return dlo < dhi ? lo : hi;
            best = smaller;
        } else if (dhi <= best) {
            if (narrow)
                return hi;
            best = dhi;
        } else {
            continue;
        }
        queue.emplace_back(lo, m);
        queue.emplace_back(m, hi);
    }
    return -1.0;
}

VPoint2D VBezier2D::inq_nearest_position(const VPoint2D& p) const
{
    return inq_position(inq_nearest_parameter(p));
}

double VBezier2D::inq_distance_to_curve(const VPoint2D& p) const
{
    return p.inq_dist(inq_nearest_position(p));
}

bool VBezier2D::inq_overlaps_circle(const VCircle& c, double tolerance) const
{
    if (!(tolerance > 0.0)) {
        VWarn("VBezier2D::inq_overlaps_circle -- tolerance must be positive\n");
        return false;
    }
    if (c.inq_contains_point(p0) || c.inq_contains_point(p3))
        return true;
    const VRect square(c.center, 2 * c.radius, 2 * c.radius, 0.0);
    if (!boxes_overlap(inq_bounding_box(), square))
        return false;
    double best_t = 0.0, best_d = std::numeric_limits<double>::max();
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        const double d = c.center.inq_dist(inq_position(t));
        if (d < c.radius)
            return true;
        if (d < best_d) {
            best_d = d;
            best_t = t;
        }
    }
    double lo = std::max(0.0, best_t - 0.1), hi = std::min(1.0, best_t + 0.1);
    for (int step = 0; hi - lo > tolerance && step < max_search_steps; ++step) {
        const double m1 = lo + (hi - lo) / 3, m2 = lo + 2 * (hi - lo) / 3;
        const double d1 = c.center.inq_dist(inq_position(m1)), d2 = c.center.inq_dist(inq_position(m2));
        if (std::min(d1, d2) < c.radius)
            return true;
        if (d1 < d2)
            hi = m2;
        else
            lo = m1;
    }
    return false;
}

std::vector<VPoint2D> VBezier2D::inq_intersections(const VLineSegment2D& s) const
{
    std::vector<VPoint2D> out;
    if (s.point_1 == s.point_2) {
        VWarn("VBezier2D::inq_intersections -- the line segment has no length\n");
        return out;
    }
    const VTransform2DSim to_unit(s.point_1, s.point_2, VPoint2D(0.0, 0.0), VPoint2D(1.0, 0.0));
    // The control points are mapped as set points whatever their flags.
    auto map = [&](const VPoint2D& p) { return to_unit.apply(VPoint2D(p.x, p.y)); };
    const VPoint2D q0 = map(p0), q1 = map(p1), q2 = map(p2), q3 = map(p3);
    const VCubicSpline1D y(VBezier1D(q0.y, q1.y, q2.y, q3.y));
    for (double t : cubic_roots(y.a, y.b, y.c, y.d)) {
        if (!(t >= 0.0 && t <= 1.0))
            continue;
        const VPoint2D b = inq_position(t);
        const double x = to_unit.apply(b).x;
        if (x >= 0.0 && x <= 1.0)
            out.push_back(b);
    }
    return out;
}

double VBezier2D::inq_upper_bound_dist(const VLineSegment2D& s) const
{
    const double d01 = VLineSegment2D(p0, p1).inq_dist(s), d12 = VLineSegment2D(p1, p2).inq_dist(s);
    const double d23 = VLineSegment2D(p2, p3).inq_dist(s), d30 = VLineSegment2D(p3, p0).inq_dist(s);
    return std::min(std::min(d01, d12), std::min(d23, d30));
}

VPoint2D VBezier2D::inq_closest_point(const VLineSegment2D& s, double tolerance) const
{
    if (!(tolerance > 0.0)) {
        VWarn("VBezier2D::inq_closest_point -- tolerance must be positive\n");
        return VPoint2D();
    }
    auto dist = [&](double t) { return s.inq_dist(inq_position(t), false, false); };
    double best_t = 0.0, best_d = std::numeric_limits<double>::max();
    for (int i = 0; i <= 10; ++i) {
        const double t = i / 10.0;
        const double d = dist(t);
        if (d < best_d) {
            best_d = d;
            best_t = t;
        }
    }
    double lo = std::max(0.0, best_t - 0.1), hi = std::min(1.0, best_t + 0.1);
    double dlo = dist(lo), dhi = dist(hi);
    for (int step = 0; hi - lo > tolerance && step < max_search_steps; ++step) {
        const double m1 = lo + (hi - lo) / 3, m2 = lo + 2 * (hi - lo) / 3;
        const double d1 = dist(m1), d2 = dist(m2);
        if (d1 < d2) {
            hi = m2;
            dhi = d2;
        } else {
            lo = m1;
            dlo = d1;
        }
    }
    return dlo < dhi ? inq_position(lo) : inq_position(hi);
}

VPoint2DVec VBezier2D::inq_intersections(const VBezier2D& other) const
{
    long pairs = max_split_pairs;
    return inq_intersections(other, &pairs);
}

VPoint2DVec VBezier2D::inq_intersections(const VBezier2D& other, long* pairs) const
{
    VPoint2DVec out;
    for (const VPoint2D* p : {&p0, &p1, &p2, &p3, &other.p0, &other.p1, &other.p2, &other.p3})
        if (!finite_point(*p))
            return out;
    const long start = std::max(0L, std::min(max_split_pairs, *pairs));
    long budget = start;
    collect_intersections(other, 0, &budget, &out);
    *pairs -= start - budget;
    return out;
}

long VBezier2D::inq_max_split_pairs()
{
    return max_split_pairs;
}

void VBezier2D::collect_intersections(const VBezier2D& other, int depth, long* budget, VPoint2DVec* out) const
{
    const VRect a = inq_bounding_box(), b = other.inq_bounding_box();
    if (!boxes_overlap(a, b))
        return;
    --*budget;
    const double size_a = std::max(a.width, a.height), size_b = std::max(b.width, b.height);
    if (size_a >= 0.1 && size_b >= 0.1 && depth < max_split_depth && *budget > 0) {
        VBezier2D a1, a2, b1, b2;
        split(0.5, &a1, &a2);
        other.split(0.5, &b1, &b2);
        a1.collect_intersections(b1, depth + 1, budget, out);
        a1.collect_intersections(b2, depth + 1, budget, out);
        a2.collect_intersections(b1, depth + 1, budget, out);
        a2.collect_intersections(b2, depth + 1, budget, out);
        return;
    }
    out->push_back(size_b > size_a ? inq_position(0.5) : other.inq_position(0.5));
}

void VBezier2D::split(double t, VBezier2D* first, VBezier2D* second) const
{
    // deCasteljau's levels for four points, on the stack (a crossing search
    // splits every piece it compares): the same operations in the same
    // order, so the same bits and flags. The ends are copied first, since
    // either half may be this segment.
    const VPoint2D q0 = p0, q3 = p3;
    const VPoint2D a0 = p0 * (1 - t) + p1 * t, a1 = p1 * (1 - t) + p2 * t, a2 = p2 * (1 - t) + p3 * t;
    const VPoint2D b0 = a0 * (1 - t) + a1 * t, b1 = a1 * (1 - t) + a2 * t;
    const VPoint2D c = b0 * (1 - t) + b1 * t;
    *first = VBezier2D(q0, a0, b0, c);
    *second = VBezier2D(c, b1, a2, q3);
}

VBezier2D VBezier2D::inq_sub_curve(double a, double b) const
{
    if (a == 1.0) {
        // The second split would divide by 1 - a: the piece comes from the
        // power form, which extends the same polynomial past t = 1.
        const VCubicSpline1D sx = VCubicSpline1D(inq_bezier_x()), sy = VCubicSpline1D(inq_bezier_y());
        const double h = b - a;
        auto part = [&](const VCubicSpline1D& s) {
            return VBezier1D(VCubicSpline1D(s.a * h * h * h, h * h * (3 * s.a * a + s.b),
                                            h * ((3 * s.a * a + 2 * s.b) * a + s.c),
                                            ((s.a * a + s.b) * a + s.c) * a + s.d));
        };
        const VBezier1D x = part(sx), y = part(sy);
        return VBezier2D(VPoint2D(x.x0, y.x0), VPoint2D(x.x1, y.x1), VPoint2D(x.x2, y.x2), VPoint2D(x.x3, y.x3));
    }
    VBezier2D first, second, piece, rest;
    split(a, &first, &second);
    second.split((b - a) / (1 - a), &piece, &rest);
    return piece;
}

}  // namespace HLXVisionLib

HLXVisionLib::VPoint2D deCasteljau(double t, const HLXVisionLib::VPoint2DVec& points,
                                   HLXVisionLib::VPoint2DVec* left, HLXVisionLib::VPoint2DVec* right)
{
    using HLXVisionLib::VPoint2D;
    if (points.inq_no_points() == 0) {
        VWarn("deCasteljau -- there must be at least one point\n");
        return VPoint2D();
    }
    std::vector<VPoint2D> level(points.inq_p_points()->begin(), points.inq_p_points()->end());
    while (level.size() > 1) {
        left->push_back(level.front());
        right->push_back(level.back());
        for (size_t i = 0; i + 1 < level.size(); ++i)
            level[i] = level[i] * (1 - t) + level[i + 1] * t;
        level.pop_back();
    }
    left->push_back(level.front());
    right->push_back(level.front());
    return level.front();
}
