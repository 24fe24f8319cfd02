/*
 * Checks cubic Bezier segments in the plane against independent answers: hand-computed points,
 * dense sampling of the curve, numpy's polynomial roots, and a de Casteljau reference written out
 * here. Most tests draw their segments from one seeded generator, which adds straight, quadratic
 * and axis-parallel shapes to the random ones, and measure results with the shared sampling and
 * length helpers. The later tests compare splitting and the crossing search with the reference bit
 * for bit, so the order of the recursion and the way it spends its budget count as much as the
 * geometry.
 */
#include "HLXVisionLib/Curves/VBezier2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VBezier1D.h"
#include "HLXVisionLib/Curves/VCubicSpline1D.h"
#include "HLXVisionLib/Geometry/VCircle.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/Curves/CurveTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

using namespace HLXVisionLib;

namespace {

// Its control points are evenly spaced in x, so x = 9t, and y = 27t - 45t^2 + 18t^3. The literal
// expectations in the tests below follow from these two formulas; at t = 0.5 they give (4.5, 4.5).
const VBezier2D arch(VPoint2D(0, 0), VPoint2D(3, 9), VPoint2D(6, 3), VPoint2D(9, 0));

void expect_point(const VPoint2D& p, double x, double y, double tol = 1e-12)
{
    EXPECT_NEAR(p.x, x, tol);
    EXPECT_NEAR(p.y, y, tol);
}

// Returns n random segments followed by five fixed ones, so the fixed ones sit at indices n to n +
// 4. The line crossing test picks some of them by index, so a new shape belongs at the end.
std::vector<VBezier2D> random_segments(unsigned int n, unsigned int seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-50, 50);
    std::vector<VBezier2D> out;
    for (unsigned int i = 0; i < n; ++i)
        out.emplace_back(VPoint2D(u(rng), u(rng)), VPoint2D(u(rng), u(rng)), VPoint2D(u(rng), u(rng)),
                         VPoint2D(u(rng), u(rng)));
    // Straight (evenly spaced and unevenly spaced control points), quadratic
    // in y, and axis-parallel segments.
    out.emplace_back(VPoint2D(0, 0), VPoint2D(1, 2), VPoint2D(2, 4), VPoint2D(3, 6));
    // These points lie on one line, but x has the cubic coefficient 8 - 15 - 3 + 4 = -6, so the
    // curve runs along the line at an uneven speed.
    out.emplace_back(VPoint2D(-4, 1), VPoint2D(-1, 2), VPoint2D(5, 4), VPoint2D(8, 5));
    // The cubic coefficient of y is 0 - 36 + 36 - 0 = 0, which leaves y = 36t(1 - t) with its top
    // of 9 at t = 0.5. Code that divides by the leading coefficient would fail here.
    out.emplace_back(VPoint2D(0, 0), VPoint2D(3, 12), VPoint2D(6, 12), VPoint2D(9, 0));
    // The last two have no extent in y and in x respectively, so their bounding boxes are
    // degenerate.
    out.emplace_back(VPoint2D(-10, 3), VPoint2D(-2, 3), VPoint2D(4, 3), VPoint2D(10, 3));
    out.emplace_back(VPoint2D(2, -10), VPoint2D(2, 0), VPoint2D(2, 1), VPoint2D(2, 10));
    return out;
}

// Takes 10001 evenly spaced parameters, both ends included. The result is never below the true
// distance beyond rounding, as each sample lies on the curve. The parameter of the first best
// sample goes to at when that is not null.
double min_sampled_distance(const VBezier2D& b, const VPoint2D& p, double* at = nullptr)
{
    double best = std::numeric_limits<double>::max();
    for (int i = 0; i <= 10000; ++i) {
        const double d = p.inq_dist(b.inq_position(i / 10000.0));
        if (d < best) {
            best = d;
            if (at)
                *at = i / 10000.0;
        }
    }
    return best;
}

// A Bezier curve is never longer than its control polygon, so this is a cheap upper bound on the
// length. The tests use fractions of it as a tolerance that scales with the segment.
double control_polygon_length(const VBezier2D& b)
{
    return b.p0.inq_dist(b.p1) + b.p1.inq_dist(b.p2) + b.p2.inq_dist(b.p3);
}

}  // namespace

TEST(VBezier2D, ConstructsFromFourPointsOnly)
{
    visiontest::Messages messages;
    // Three points are one too few: the constructor reports it and leaves all four control points
    // unset at zero instead of filling in the first three.
    const VBezier2D b(VPoint2DVec(VPoint2D(1, 1), VPoint2D(2, 2), VPoint2D(3, 3)));
    EXPECT_TRUE(messages.has("VBezier2D::VBezier2D(VPoint2DVec) -- must have four points\n"));
    for (const VPoint2D& p : {b.p0, b.p1, b.p2, b.p3}) {
        EXPECT_FALSE(p.inq_is_set());
        EXPECT_EQ(p.x, 0.0);
    }
    const VBezier2D four(VPoint2DVec(VPoint2D(1, 1), VPoint2D(2, 2, false), VPoint2D(3, 3), VPoint2D(4, 0)));
    EXPECT_FALSE(four.p1.inq_is_set());
    // The y cubic takes the second coordinate of each point, so its last control value is the 0 of
    // (4, 0). The unset flag of the second point survives construction, yet a position on the
    // curve still comes out set.
    EXPECT_EQ(four.inq_bezier_y().x3, 0.0);
    EXPECT_TRUE(four.inq_position(0.5).inq_is_set());
}

TEST(VBezier2D, SplitsByDeCasteljauAndBoundsTheArch)
{
    VBezier2D first, second;
    // Repeated midpoints give the numbers: the sides' middles are (1.5, 4.5), (4.5, 6) and (7.5,
    // 1.5), their middles (3, 5.25) and (6, 3.75), and the middle of those is the shared point
    // (4.5, 4.5).
    arch.split(0.5, &first, &second);
    expect_point(first.p0, 0, 0);
    expect_point(first.p1, 1.5, 4.5);
    expect_point(first.p2, 3, 5.25);
    expect_point(first.p3, 4.5, 4.5);
    expect_point(second.p0, 4.5, 4.5);
    expect_point(second.p1, 6, 3.75);
    expect_point(second.p2, 7.5, 1.5);
    expect_point(second.p3, 9, 0);
    const VRect box = arch.inq_bounding_box();
    EXPECT_NEAR(box.inq_min_x(), 0.0, 1e-12);
    EXPECT_NEAR(box.inq_min_y(), 0.0, 1e-12);
    EXPECT_NEAR(box.width, 9.0, 1e-12);
    double t_top = 0;
    double top = 0;
    // Finds the top by brute force, without relying on the derivative roots that a tight box
    // needs.
    for (int i = 0; i <= 100000; ++i)
        if (arch.inq_position(i / 1e5).y > top) {
            top = arch.inq_position(i / 1e5).y;
            t_top = i / 1e5;
        }
    // The box starts at y = 0, so its height is the top itself. A sample lies within 5e-6 of the
    // peak's parameter and y'' is about -47.6 there, so the sampled top is low by at most 23.8 *
    // 2.5e-11, about 6e-10.
    EXPECT_NEAR(box.height, top, 1e-9);
    // The derivative 27 - 90t + 54t^2 is zero at t of about 0.392, where y is about 4.753.
    EXPECT_NEAR(box.height, 4.75, 0.01);
    EXPECT_NEAR(t_top, 0.39, 0.01);
}

TEST(VBezier2D, BoxesHoldTenThousandSamplesAndTouchTheirExtremes)
{
    for (const VBezier2D& b : random_segments(40, 11)) {
        const VRect box = b.inq_bounding_box();
        double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
        // With coordinates within 50 the second derivative is at most 6 * 200 = 1200, so samples
        // 1e-4 apart miss an inner extreme by at most 600 * (5e-5)^2 = 1.5e-6. That fits the 1e-5
        // allowed below.
        for (int i = 0; i <= 10000; ++i) {
            const VPoint2D p = b.inq_position(i / 10000.0);
            x0 = std::min(x0, p.x);
            x1 = std::max(x1, p.x);
            y0 = std::min(y0, p.y);
            y1 = std::max(y1, p.y);
        }
        // Containment needs only room for rounding. A box that is too large passes these four
        // checks and is caught by the ones after them.
        const double slack = 1e-9;
        EXPECT_LE(box.inq_min_x(), x0 + slack);
        EXPECT_GE(box.inq_max_x(), x1 - slack);
        EXPECT_LE(box.inq_min_y(), y0 + slack);
        EXPECT_GE(box.inq_max_y(), y1 - slack);
        // Touching: the exact extremes lie within the samples' spacing.
        EXPECT_NEAR(box.inq_min_x(), x0, 1e-5);
        EXPECT_NEAR(box.inq_max_x(), x1, 1e-5);
        EXPECT_NEAR(box.inq_min_y(), y0, 1e-5);
        EXPECT_NEAR(box.inq_max_y(), y1, 1e-5);
    }
}

TEST(VBezier2D, NearestParameterFindsTheEndsAndFollowsDenseSampling)
{
    // The ends are compared exactly: a query on an end point has to return that end's parameter
    // itself, not one a search step away.
    EXPECT_EQ(arch.inq_nearest_parameter(arch.p0), 0.0);
    EXPECT_EQ(arch.inq_nearest_parameter(arch.p3), 1.0);
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-60, 60);
    for (const VBezier2D& b : random_segments(15, 21)) {
        // The search keeps the ends of intervals of 0.1 and drops those whose
        // ends are both farther than the best so far, so a valley narrower
        // than an interval can be missed: its distance is within a tenth of
        // the segment's length of the best.
        const double step = 0.1 * control_polygon_length(b);
        for (int i = 0; i < 20; ++i) {
            const VPoint2D p(u(rng), u(rng));
            const double t = b.inq_nearest_parameter(p);
            ASSERT_GE(t, 0.0);
            ASSERT_LE(t, 1.0);
            const double best = min_sampled_distance(b, p);
            EXPECT_GE(b.inq_distance_to_curve(p), best - 1e-9);
            // For a control polygon of length 80 the step is 8: a point 0.2 from the curve may be
            // reported up to 9 away, and one 20 away up to 28.
            EXPECT_LE(b.inq_distance_to_curve(p), std::max(best + step, 1.0 + step)) << i;
        }
    }
}

TEST(VBezier2D, CircleOverlapAgreesWithDenseSampling)
{
    visiontest::Messages messages;
    // The arch ends at (9, 0), which is 0.5 from this centre and so well inside the radius of 1.
    EXPECT_TRUE(arch.inq_overlaps_circle(VCircle(VPoint2D(9.5, 0), 1.0), 1.0));
    EXPECT_FALSE(arch.inq_overlaps_circle(VCircle(VPoint2D(30, 30), 5.0), 0.001));
    // A straight horizontal segment has a box of no height; it still
    // overlaps a circle it runs through.
    const VBezier2D flat(VPoint2D(-10, 3), VPoint2D(-3, 3), VPoint2D(3, 3), VPoint2D(10, 3));
    // The line y = 3 passes 0.4 below the centre, within the radius of 1.
    EXPECT_TRUE(flat.inq_overlaps_circle(VCircle(VPoint2D(0.5, 3.4), 1.0), 0.001));
    EXPECT_EQ(messages.count(), 0u);
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> u(-60, 60), r(0.5, 15);
    int checked = 0;
    for (const VBezier2D& b : random_segments(10, 31))
        for (int i = 0; i < 30; ++i) {
            const VCircle c(VPoint2D(u(rng), u(rng)), r(rng));
            const double d = min_sampled_distance(b, c.center);
            if (std::fabs(d - c.radius) < 0.05)
                continue;  // grazing circles: the samples decide nothing
            // The circle counts as a filled disc: a segment lying wholly inside it overlaps too,
            // although it never meets the rim.
            EXPECT_EQ(b.inq_overlaps_circle(c, 0.001), d < c.radius) << i;
            ++checked;
        }
    // There are 15 segments with 30 circles each, 450 cases. This keeps the skipping of grazing
    // circles from quietly emptying the test.
    EXPECT_GT(checked, 200);
    // The arch passes within 0.7 of (4, 4), so the circle does overlap it; the false comes from
    // refusing the tolerance.
    EXPECT_FALSE(arch.inq_overlaps_circle(VCircle(VPoint2D(4, 4), 3), -1.0));
    EXPECT_TRUE(messages.has("VBezier2D::inq_overlaps_circle -- tolerance must be positive\n"));
}

TEST(VBezier2D, LineCrossingsAreTheRootsOfTheMappedCubic)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no python3 with numpy");
    const std::vector<VBezier2D> segments = random_segments(25, 41);
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> u(-40, 40);
    std::vector<double> control, lines;
    std::vector<VLineSegment2D> probes;
    // The three vectors grow in step: case i owns probes[i], eight numbers in control and four in
    // lines. A case added to one must be added to all, or the later cases compare the wrong data.
    for (const VBezier2D& b : segments)
        for (int i = 0; i < 4; ++i) {
            const VLineSegment2D s(VPoint2D(u(rng), u(rng)), VPoint2D(u(rng), u(rng)));
            probes.push_back(s);
            for (const VPoint2D& p : {b.p0, b.p1, b.p2, b.p3}) {
                control.push_back(p.x);
                control.push_back(p.y);
            }
            for (double v : {s.point_1.x, s.point_1.y, s.point_2.x, s.point_2.y})
                lines.push_back(v);
        }
    // Probes along and across the straight and flat segments: the crossings
    // a cubic-only solver misses.
    const VBezier2D& straight = segments[25];
    const VBezier2D& flat = segments[28];
    // The first probe meets the line y = 2x at about (1.364, 2.727), and the second meets y = 3 at
    // about (1.615, 3). The third runs level at y = 4 through the segment that is quadratic in y.
    for (const auto& extra : {std::make_pair(straight, VLineSegment2D(VPoint2D(0, 5), VPoint2D(3, 0))),
                              std::make_pair(flat, VLineSegment2D(VPoint2D(1, -5), VPoint2D(2, 8))),
                              std::make_pair(segments[27], VLineSegment2D(VPoint2D(-1, 4), VPoint2D(10, 4)))}) {
        probes.push_back(extra.second);
        for (const VPoint2D& p : {extra.first.p0, extra.first.p1, extra.first.p2, extra.first.p3}) {
            control.push_back(p.x);
            control.push_back(p.y);
        }
        for (double v : {extra.second.point_1.x, extra.second.point_1.y, extra.second.point_2.x,
                         extra.second.point_2.y})
            lines.push_back(v);
    }
    const unsigned int k = static_cast<unsigned int>(probes.size());
    // Mapping the probe onto the unit x axis turns a crossing into a root of the mapped y cubic
    // with t in 0..1, kept if the mapped x is in 0..1 as well. Leading coefficients that are zero
    // up to rounding are stripped first, so that straight and quadratic segments are solved at
    // their true degree.
    const std::string body = R"(
C = A[0]; L = A[1]
for i in range(C.shape[0]):
    P = C[i].reshape(4, 2)
    a, b = L[i, 0:2], L[i, 2:4]
    d = b - a
    n2 = d @ d
    # the similarity taking a to (0, 0) and b to (1, 0)
    def to_unit(p):
        q = p - a
        return np.array([q @ d, d[0] * q[1] - d[1] * q[0]]) / n2
    y = np.array([to_unit(p)[1] for p in P])
    coeffs = [y[3] - 3 * y[2] + 3 * y[1] - y[0], 3 * y[0] - 6 * y[1] + 3 * y[2], 3 * y[1] - 3 * y[0], y[0]]
    while len(coeffs) > 1 and abs(coeffs[0]) <= 1e-12 * max(abs(c) for c in coeffs):
        coeffs = coeffs[1:]
    pts = []
    for r in np.roots(coeffs) if len(coeffs) > 1 else []:
        if abs(r.imag) > 1e-9 or r.real < 0 or r.real > 1:
            continue
        t = r.real
        B = (1 - t)**3 * P[0] + 3 * (1 - t)**2 * t * P[1] + 3 * (1 - t) * t**2 * P[2] + t**3 * P[3]
        x = to_unit(B)[0]
        if 0 <= x <= 1:
            pts += [B[0], B[1]]
    out(pts)
)";
    const arraytest::NumpyResult ref = arraytest::numpy_run(
        body, {arraytest::make(k, 8, control), arraytest::make(k, 4, lines)});
    ASSERT_TRUE(ref.ok) << ref.error;
    // Each case writes one row even without a crossing, so row i still belongs to probe i. With 30
    // segments, four probes each and three extra, k is 123.
    ASSERT_EQ(ref.rows.size(), k);
    unsigned int crossings = 0;
    for (unsigned int i = 0; i < k; ++i) {
        const VBezier2D b(VPoint2D(control[8 * i], control[8 * i + 1]), VPoint2D(control[8 * i + 2], control[8 * i + 3]),
                          VPoint2D(control[8 * i + 4], control[8 * i + 5]),
                          VPoint2D(control[8 * i + 6], control[8 * i + 7]));
        std::vector<VPoint2D> got = b.inq_intersections(probes[i]);
        std::vector<VPoint2D> want;
        for (size_t j = 0; j + 1 < ref.rows[i].size(); j += 2)
            want.emplace_back(ref.rows[i][j], ref.rows[i][j + 1]);
        // Stops before the loop below, which indexes both lists by the same j.
        ASSERT_EQ(got.size(), want.size()) << "case " << i;
        // The two solvers may find the roots in different orders, so both lists are put into the
        // same order before they are paired.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        for (size_t j = 0; j < got.size(); ++j) {
            EXPECT_NEAR(got[j].x, want[j].x, 1e-7) << i;
            EXPECT_NEAR(got[j].y, want[j].y, 1e-7) << i;
            EXPECT_TRUE(got[j].inq_is_set());
        }
        crossings += static_cast<unsigned int>(got.size());
    }
    EXPECT_GT(crossings, 20u);
    // The three degenerate probes each cross once.
    for (unsigned int i = k - 3; i < k; ++i)
        EXPECT_FALSE(ref.rows[i].empty()) << i;
}

TEST(VBezier2D, LineCrossingsOfDegenerateProbesAndSegments)
{
    visiontest::Messages messages;
    // A probe of no length has no direction to map onto the axis, so it is refused with a message
    // and no points.
    EXPECT_TRUE(arch.inq_intersections(VLineSegment2D(VPoint2D(1, 1), VPoint2D(1, 1))).empty());
    EXPECT_TRUE(messages.has("VBezier2D::inq_intersections -- the line segment has no length\n"));
    // A segment lying along the probe touches it everywhere and crosses it
    // nowhere.
    const VBezier2D along(VPoint2D(0, 0), VPoint2D(1, 0), VPoint2D(2, 0), VPoint2D(3, 0));
    // All coefficients of the mapped cubic are zero here, so every t would be a root; the expected
    // answer is an empty list.
    EXPECT_TRUE(along.inq_intersections(VLineSegment2D(VPoint2D(-1, 0), VPoint2D(5, 0))).empty());
    // Unset control points cross like set ones.
    const VBezier2D unset(VPoint2D(0, -1, false), VPoint2D(0, 0, false), VPoint2D(0, 0, false), VPoint2D(0, 1, false));
    const std::vector<VPoint2D> hit = unset.inq_intersections(VLineSegment2D(VPoint2D(-1, 0), VPoint2D(1, 0)));
    // On this segment y = t^3 - (1 - t)^3, whose only real root is t = 0.5, at the origin.
    ASSERT_EQ(hit.size(), 1u);
    expect_point(hit[0], 0, 0, 1e-12);
}

TEST(VBezier2D, ClosestPointToASegmentFollowsDenseSampling)
{
    visiontest::Messages messages;
    std::mt19937 rng(23);
    std::uniform_real_distribution<double> u(-60, 60);
    for (const VBezier2D& b : random_segments(10, 51))
        for (int i = 0; i < 10; ++i) {
            const VLineSegment2D s(VPoint2D(u(rng), u(rng)), VPoint2D(u(rng), u(rng)));
            double best = std::numeric_limits<double>::max();
            for (int j = 0; j <= 10000; ++j)
                best = std::min(best, s.inq_dist(b.inq_position(j / 10000.0), false, false));
            // Only the distance of the returned point is judged, not its position, since several
            // points of the curve can be almost equally near.
            const VPoint2D q = b.inq_closest_point(s, 1e-6);
            ASSERT_TRUE(q.inq_is_set());
            const double d = s.inq_dist(q, false, false);
            // The ternary search follows the valley of the best sample.
            EXPECT_LE(d, best + 0.05 * control_polygon_length(b)) << i;
        }
    // Checked before the refusal below, which does raise a message.
    EXPECT_EQ(messages.count(), 0u);
    // Zero is refused like a negative tolerance, and the refusal shows as an unset point.
    EXPECT_FALSE(arch.inq_closest_point(VLineSegment2D(VPoint2D(0, 0), VPoint2D(1, 1)), 0.0).inq_is_set());
    EXPECT_TRUE(messages.has("VBezier2D::inq_closest_point -- tolerance must be positive\n"));
    // The 1.0 is the gap between the segment's end (3, 10) and the control point (3, 9).
    EXPECT_NEAR(arch.inq_upper_bound_dist(VLineSegment2D(VPoint2D(3, 20), VPoint2D(3, 10))), 1.0, 1e-12);
}

TEST(VBezier2D, SegmentCrossingsBySubdivision)
{
    // The arch and its mirror image cross where the mirror axis x = 4.5 meets
    // the arch (y = 4.5 at t = 0.5).
    const VBezier2D mirror(VPoint2D(0, 9), VPoint2D(3, 0), VPoint2D(6, 6), VPoint2D(9, 9));
    // Both curves have x = 9t and the mirror has 9 - y, so they meet where y = 4.5: at t = 0.5 and
    // also at t of about 0.293, x about 2.64. The search may report one crossing several times, so
    // the test asks for at least one point and that each lies near both curves.
    const VPoint2DVec hits = arch.inq_intersections(mirror);
    ASSERT_GE(hits.inq_no_points(), 1u);
    for (unsigned int i = 0; i < hits.inq_no_points(); ++i)
        EXPECT_LT(min_sampled_distance(arch, hits[i]) + min_sampled_distance(mirror, hits[i]), 0.2);
    // Straight horizontal and vertical segments: boxes without height or width
    // still meet.
    const VBezier2D h(VPoint2D(-5, 1), VPoint2D(-1, 1), VPoint2D(2, 1), VPoint2D(5, 1));
    const VBezier2D v(VPoint2D(0.5, -5), VPoint2D(0.5, -2), VPoint2D(0.5, 3), VPoint2D(0.5, 5));
    const VPoint2DVec hv = h.inq_intersections(v);
    ASSERT_GE(hv.inq_no_points(), 1u);
    // The search stops at pieces about 0.1 in size and returns a point of a piece, not a solved
    // root, hence the wide tolerance.
    EXPECT_NEAR(hv[0].x, 0.5, 0.1);
    EXPECT_NEAR(hv[0].y, 1.0, 0.1);
    EXPECT_EQ(arch.inq_intersections(VBezier2D(VPoint2D(0, 20), VPoint2D(3, 21), VPoint2D(6, 22),
                                               VPoint2D(9, 20))).inq_no_points(),
              0u);
    // A segment on itself finishes and every reported point lies on it.
    const VPoint2DVec self = arch.inq_intersections(arch);
    EXPECT_GT(self.inq_no_points(), 10u);
    // Each check samples the arch 10001 times, so only every seventh point is tested.
    for (unsigned int i = 0; i < self.inq_no_points(); i += 7)
        EXPECT_LT(min_sampled_distance(arch, self[i]), 0.1);
    // Non-finite control points give nothing.
    const VBezier2D wild(VPoint2D(0, 0), VPoint2D(std::numeric_limits<double>::infinity(), 0), VPoint2D(1, 1),
                         VPoint2D(2, 2));
    EXPECT_EQ(wild.inq_intersections(arch).inq_no_points(), 0u);
}

namespace {

// Bit-for-bit equality of two coordinates; any NaN equals any NaN (which
// operand of a sum the compiler puts first decides the NaN's sign bit).
bool same_bits(double a, double b)
{
    // Comparing bytes tells -0.0 from 0.0, which == would not.
    return std::memcmp(&a, &b, sizeof(double)) == 0 || (std::isnan(a) && std::isnan(b));
}

// The same for points, flags included.
bool same_bits(const VPoint2D& a, const VPoint2D& b)
{
    return same_bits(a.x, b.x) && same_bits(a.y, b.y) && a.inq_is_set() == b.inq_is_set();
}

bool same_bits(const VBezier2D& a, const VBezier2D& b)
{
    return same_bits(a.p0, b.p0) && same_bits(a.p1, b.p1) && same_bits(a.p2, b.p2) && same_bits(a.p3, b.p3);
}

// The halves as the general de Casteljau split gives them.
void halves_by_de_casteljau(const VBezier2D& b, double t, VBezier2D* first, VBezier2D* second)
{
    VPoint2DVec left, right;
    // The right-hand points come back from the far end towards the split point, so they are
    // reversed below to make the second half run in the direction of the curve.
    deCasteljau(t, VPoint2DVec(b.p0, b.p1, b.p2, b.p3), &left, &right);
    *first = VBezier2D(left[0], left[1], left[2], left[3]);
    *second = VBezier2D(right[3], right[2], right[1], right[0]);
}

// The crossing search written out on de Casteljau's halves: pieces whose
// boxes overlap (zero width or height kept) are halved together down to
// 0.1, the depth of 60 or the end of the budget, each comparison taking one
// from it; a finished pair gives the larger piece's middle.
void crossings_by_de_casteljau(const VBezier2D& a, const VBezier2D& b, int depth, long* budget, VPoint2DVec* out)
{
    const VRect ra = a.inq_bounding_box(), rb = b.inq_bounding_box();
    if (!VRect::inq_intersects(ra.inq_min_x(), ra.inq_max_x(), ra.inq_min_y(), ra.inq_max_y(), rb.inq_min_x(),
                               rb.inq_max_x(), rb.inq_min_y(), rb.inq_max_y()))
        return;
    // Only pairs whose boxes meet reach this line, so a pair that misses costs nothing.
    --*budget;
    const double size_a = std::max(ra.width, ra.height), size_b = std::max(rb.width, rb.height);
    // A pair is finished as soon as either piece is below 0.1. Once the budget is spent,
    // overlapping pairs still waiting are not dropped: each takes the count further below zero and
    // gives a point at its present size.
    if (size_a >= 0.1 && size_b >= 0.1 && depth < 60 && *budget > 0) {
        VBezier2D a1, a2, b1, b2;
        halves_by_de_casteljau(a, 0.5, &a1, &a2);
        halves_by_de_casteljau(b, 0.5, &b1, &b2);
        // The order of these four calls fixes the order of the points and which pairs get the last
        // of the budget. The test compares points by index, so it must match the order of the
        // search under test.
        crossings_by_de_casteljau(a1, b1, depth + 1, budget, out);
        crossings_by_de_casteljau(a1, b2, depth + 1, budget, out);
        crossings_by_de_casteljau(a2, b1, depth + 1, budget, out);
        crossings_by_de_casteljau(a2, b2, depth + 1, budget, out);
        return;
    }
    // Equal sizes take the point from b. With sizes 0.05 for a and 0.2 for b it comes from a.
    out->push_back(size_b > size_a ? a.inq_position(0.5) : b.inq_position(0.5));
}

}  // namespace

TEST(VBezier2D, SplitGivesDeCasteljausHalvesBitForBit)
{
    std::vector<VBezier2D> table = random_segments(40, 77);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::numeric_limits<double>::quiet_NaN();
    // Unset control points keep their flags at the ends; huge, tiny,
    // subnormal and non-finite coordinates.
    table.emplace_back(VPoint2D(1, 2, false), VPoint2D(3, 4, false), VPoint2D(5, 6), VPoint2D(7, 8, false));
    // Differences and sums of such coordinates can overflow or vanish, so a formula equal on paper
    // but evaluated in another order can give other bits.
    table.emplace_back(VPoint2D(1e300, -1e300), VPoint2D(-1e300, 1e300), VPoint2D(1e308, 1e-308),
                       VPoint2D(-1e308, 4.9e-324));
    table.emplace_back(VPoint2D(1e-310, 3e-320), VPoint2D(0.1, 0.2), VPoint2D(1.0 / 3, 2.0 / 3),
                       VPoint2D(-0.0, 0.0));
    table.emplace_back(VPoint2D(0, 0), VPoint2D(inf, 1), VPoint2D(nan, 2), VPoint2D(3, -inf));
    // Besides ordinary values these include both ends, parameters outside 0..1, one too small to
    // change 1 - t, a subnormal and NaN.
    const std::vector<double> ts = {0.5, 0.0, 1.0, 0.25, 1.0 / 3, 0.1, 0.999999, 1e-17, -0.5, 1.75, 4.9e-324, nan};
    for (size_t i = 0; i < table.size(); ++i)
        for (double t : ts) {
            SCOPED_TRACE(::testing::Message() << "segment " << i << " at " << t);
            VBezier2D first, second, want_first, want_second;
            table[i].split(t, &first, &second);
            halves_by_de_casteljau(table[i], t, &want_first, &want_second);
            EXPECT_TRUE(same_bits(first, want_first));
            EXPECT_TRUE(same_bits(second, want_second));
            // Either half may be the segment split.
            VBezier2D in_first = table[i], in_second = table[i];
            // The output overwrites the segment being read, so split must finish with its control
            // points before it stores a half. The results of the first call were checked above
            // because second and first are written again here.
            in_first.split(t, &in_first, &second);
            in_second.split(t, &first, &in_second);
            EXPECT_TRUE(same_bits(in_first, want_first));
            EXPECT_TRUE(same_bits(second, want_second));
            EXPECT_TRUE(same_bits(first, want_first));
            EXPECT_TRUE(same_bits(in_second, want_second));
        }
}

TEST(VBezier2D, CrossingSearchesGiveWhatDeCasteljausHalvesGive)
{
    // Pairs that cross, touch, lie on one another (the budget ends the
    // search), miss, or run straight along an axis.
    const std::vector<VBezier2D> segments = random_segments(12, 78);
    std::vector<std::pair<VBezier2D, VBezier2D>> pairs;
    for (size_t i = 0; i + 1 < segments.size(); ++i)
        pairs.emplace_back(segments[i], segments[i + 1]);
    // A segment paired with itself keeps overlapping boxes along its whole length, which makes the
    // search spend far more than a plain crossing does.
    for (size_t i = 0; i < segments.size(); i += 4)
        pairs.emplace_back(segments[i], segments[i]);
    const VBezier2D s_curve(VPoint2D(0, 0), VPoint2D(150, 400), VPoint2D(150, -400), VPoint2D(300, 0));
    pairs.emplace_back(s_curve, VBezier2D(VPoint2D(0, 30), VPoint2D(100, -250), VPoint2D(200, 250),
                                          VPoint2D(300, -30)));
    pairs.emplace_back(s_curve, s_curve.inq_sub_curve(0.2, 0.7));
    pairs.emplace_back(arch, VBezier2D(VPoint2D(0, 9), VPoint2D(3, 0), VPoint2D(6, 6), VPoint2D(9, 9)));
    // The small budgets force the search to stop early. With a budget of 1 a pair whose boxes meet
    // gives exactly one point, taken from the unsplit segments.
    for (long start : {VBezier2D::inq_max_split_pairs(), 1000L, 7L, 1L}) {
        for (size_t i = 0; i < pairs.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << "pair " << i << ", budget " << start);
            long pairs_left = start, want_left = start;
            const VPoint2DVec got = pairs[i].first.inq_intersections(pairs[i].second, &pairs_left);
            VPoint2DVec want;
            crossings_by_de_casteljau(pairs[i].first, pairs[i].second, 0, &want_left, &want);
            // Equal remainders mean that both searches met the same number of overlapping pairs,
            // even where the points alone would agree.
            EXPECT_EQ(pairs_left, want_left);
            ASSERT_EQ(got.inq_no_points(), want.inq_no_points());
            // Counting the differences gives one failure per pair of segments, however long the
            // lists are.
            unsigned int differing = 0;
            for (unsigned int k = 0; k < got.inq_no_points(); ++k)
                differing += same_bits(got[k], want[k]) ? 0 : 1;
            EXPECT_EQ(differing, 0u);
        }
    }
}

TEST(VBezier2D, DeCasteljauAndSubCurves)
{
    visiontest::Messages messages;
    VPoint2DVec left, right;
    const VPoint2D mid = deCasteljau(0.25, VPoint2DVec(VPoint2D(0, 0), VPoint2D(4, 8), VPoint2D(8, 0)), &left, &right);
    // The quadratic at 1/4: (0.75^2 * 0 + 2 * 0.75 * 0.25 * (4, 8) + 0.25^2 * (8, 0)).
    expect_point(mid, 2.0, 3.0);
    ASSERT_EQ(left.inq_no_points(), 3u);
    ASSERT_EQ(right.inq_no_points(), 3u);
    expect_point(left[1], 1, 2);
    // The right-hand list starts at the last input point and ends at the split point: (8, 0), (5,
    // 6), (2, 3).
    expect_point(right[0], 8, 0);
    expect_point(right[1], 5, 6);
    expect_point(left[2], 2, 3);
    EXPECT_FALSE(deCasteljau(0.5, VPoint2DVec(), &left, &right).inq_is_set());
    EXPECT_TRUE(messages.has("deCasteljau -- there must be at least one point\n"));

    // The ranges cover an inner piece, the whole segment, a piece shrunk to one point, and pieces
    // that lie partly or wholly past the end.
    for (auto ab : {std::make_pair(0.2, 0.7), std::make_pair(0.0, 1.0), std::make_pair(0.5, 0.5),
                    std::make_pair(1.0, 1.3), std::make_pair(0.9, 1.2)}) {
        const VBezier2D piece = arch.inq_sub_curve(ab.first, ab.second);
        for (double s : {0.0, 0.3, 1.0}) {
            const double t = ab.first + (ab.second - ab.first) * s;
            // Past t = 1 the piece extends the same polynomial.
            const VCubicSpline1D px(arch.inq_bezier_x()), py(arch.inq_bezier_y());
            // The polynomial is evaluated directly, since t can exceed 1. For the range 0.9 to 1.2
            // and s = 1, t is 1.2 and the point is (10.8, -1.296).
            const double x = ((px.a * t + px.b) * t + px.c) * t + px.d, y = ((py.a * t + py.b) * t + py.c) * t + py.d;
            expect_point(piece.inq_position(s), x, y, 1e-9);
        }
    }
}
