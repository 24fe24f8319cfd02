/*
 * Derives line coefficients from points and answers distance, projection, crossing and direction
 * queries with them. Both fits end in the two-point constructor, the robust one by passing its
 * inliers to the plain one. The coefficients carry an arbitrary scale and sign, so the queries
 * divide the scale out themselves and equality compares normalised copies.
 */
#include "HLXVisionLib/Geometry/VLine2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Base/VWarn.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"

#include <cmath>

namespace HLXVisionLib {

// The points (1, 2) and (4, 2) give a = 0, b = 3, c = 2 - 8 = -6, which is the line y = 2.
VLine2D::VLine2D(const VPoint2D& p1, const VPoint2D& p2)
    : a(p1.y - p2.y), b(p2.x - p1.x), c(p1.x * p2.y - p1.y * p2.x)
{
}

VLine2D::VLine2D(const VLineSegment2D& s) : VLine2D(s.point_1, s.point_2) {}

VLine2D::VLine2D(const VPoint2DVec& points)
{
    fit(points);
}

void VLine2D::fit(const VPoint2DVec& points)
{
    const unsigned int n = points.inq_no_points();
    if (n < 2) {
        VWarn("VLine2D::fit -- at least two points are needed\n");
        *this = VLine2D();
        return;
    }
    const VPoint2D m = points.inq_mean();
    // The sums are not divided by n, since a common scale does not change the principal direction.
    double sxx = 0.0, sxy = 0.0, syy = 0.0;
    for (unsigned int i = 0; i < n; ++i) {
        const double dx = points[i].x - m.x, dy = points[i].y - m.y;
        sxx += dx * dx;
        sxy += dx * dy;
        syy += dy * dy;
    }
    VArray S(2, 2);
    double* s = S.inq_data_ptr();
    s[0] = sxx;
    s[1] = sxy;
    s[2] = sxy;
    s[3] = syy;
    VArray U, W, V;
    S.inq_svd2x2(U, W, V);
    // Elements 0 and 2 are the first column of U, a unit direction. The second point is therefore
    // 1 away from the mean and the fitted (a, b) has length 1.
    const VPoint2D u(U.inq_data_ptr()[0], U.inq_data_ptr()[2]);
    *this = VLine2D(m, m + u);
}

void VLine2D::fit_robust(const VPoint2DVec& points, double threshold, int iterations)
{
    const unsigned int n = points.inq_no_points();
    if (n < 2) {
        VWarn("VLine2D::fit_robust -- at least two points are needed\n");
        *this = VLine2D();
        return;
    }
    auto inliers_of = [&](const VLine2D& l) {
        VPoint2DVec in;
        for (unsigned int k = 0; k < n; ++k)
            if (l.inq_distance_to_point(points[k]) < threshold)
                in.push_back(points[k]);
        return in;
    };
    // Starting from -1 lets the first candidate win even with no inliers. Two equal points give a
    // line whose distances are 0 / 0, so no point passes the comparison and its count is 0.
    int best_count = -1;
    VLine2D best;
    for (int it = 0; it < iterations; ++it) {
        const int i = VRandInt(0, static_cast<int>(n) - 1);
        int j = VRandInt(0, static_cast<int>(n) - 1);
        // Two different indices are needed for a candidate; the check for n < 2 above is what lets
        // this loop end.
        while (j == i)
            j = VRandInt(0, static_cast<int>(n) - 1);
        const VLine2D candidate(points[static_cast<unsigned int>(i)], points[static_cast<unsigned int>(j)]);
        const int count = static_cast<int>(inliers_of(candidate).inq_no_points());
        if (count > best_count) {
            best_count = count;
            best = candidate;
        }
    }
    // With fewer than two inliers, or no iterations at all, fit warns and leaves the line (0, 0,
    // 0).
    fit(inliers_of(best));
}

double VLine2D::inq_distance_to_point(const VPoint2D& p) const
{
    return std::fabs(a * p.x + b * p.y + c) / std::sqrt(a * a + b * b);
}

VPoint2D VLine2D::inq_project_point(const VPoint2D& p) const
{
    const double d = a * a + b * b;
    // For 3y - 6 = 0 and the point (5, 7), d is 9 and the result is (45 / 9, 18 / 9) = (5, 2). The
    // scale of the coefficients cancels out, but a and b must not both be 0.
    return VPoint2D((b * (b * p.x - a * p.y) - a * c) / d, (a * (a * p.y - b * p.x) - b * c) / d);
}

VPoint2D VLine2D::inq_intersection(const VLine2D& o) const
{
    const double d = a * o.b - o.a * b;
    // The test is exact, so nearly parallel lines still return a point, possibly a very distant
    // one.
    if (d == 0)
        return VPoint2D();
    return VPoint2D((b * o.c - o.b * c) / d, (o.a * c - a * o.c) / d);
}

bool VLine2D::inq_is_parallel(const VLine2D& o) const
{
    if (a == 0 && o.a == 0)
        return true;
    // Without this case two vertical lines with b = 0 could compare as infinities of opposite
    // sign. When just one line is vertical, the ratios below are infinite and finite and so
    // differ.
    if (b == 0 && o.b == 0)
        return true;
    return a / b == o.a / o.b;
}

VPoint2D VLine2D::inq_vector_along() const
{
    const double l = std::sqrt(a * a + b * b);
    return VPoint2D(b / l, -a / l);
}

VPoint2D VLine2D::inq_vector_perpendicular() const
{
    const double l = std::sqrt(a * a + b * b);
    if (l == 0)
        return VPoint2D(0.0, 0.0);
    return VPoint2D(a / l, b / l);
}

void VLine2D::normalise()
{
    const double l = std::sqrt(a * a + b * b + c * c);
    if (l == 0)
        return;
    a /= l;
    b /= l;
    c /= l;
    // Fixing the sign makes (0, 3, -6) and (0, -1, 2) both end as about (0, 0.447, -0.894), so the
    // order of the two defining points does not affect equality.
    if (a < 0 || (a == 0 && b < 0)) {
        a = -a;
        b = -b;
        c = -c;
    }
}

VLine2D VLine2D::inq_normalise() const
{
    VLine2D out(*this);
    out.normalise();
    return out;
}

bool VLine2D::operator==(const VLine2D& o) const
{
    const VLine2D p = inq_normalise(), q = o.inq_normalise();
    return p.a == q.a && p.b == q.b && p.c == q.c;
}

}  // namespace HLXVisionLib
