/*
 * Checks a planar curve of cubic Bezier segments: its control points, nearest points, crossings
 * with lines and other curves, cutting, transforms and XML form. Most tests fit the same
 * seven-point wave and compare the searches with dense sampling or with a second search. The curve
 * keeps a hint, the segment where the last single-crossing search succeeded, and later searches
 * start from it, so the order of calls in those tests matters. Crossings of two curves are limited
 * by a shared budget of comparisons, which is tested with segments that coincide.
 */
#include "HLXVisionLib/Curves/VBezierCurve2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Curves/VBezier2D.h"
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VRect.h"
#include "HLXVisionLib/Transforms/VTransform2DEuc.h"
#include "tests/HLXVisionLib/Curves/CurveTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

using namespace HLXVisionLib;

namespace {

// A wave through seven points: the line y = 0.5 crosses segments 2 and 5
// only (it runs between the knots of the others).
std::vector<VPoint2D> wave_points()
{
    // Point i is the knot at parameter i. Segment 2 falls from y = 2 to 0 and segment 5 rises from
    // 0 to 2, which is why these two cross y = 0.5.
    return {VPoint2D(0, 3), VPoint2D(10, 4), VPoint2D(20, 2), VPoint2D(30, 0), VPoint2D(40, -1), VPoint2D(50, 0),
            VPoint2D(60, 2)};
}

// Brute-force reference that uses only inq_position, so it does not depend on the nearest-point
// searches it is compared with.
double dense_distance(const VBezierCurve2D& c, const VPoint2D& p)
{
    double best = std::numeric_limits<double>::max();
    const double n = c.inq_no_segments();
    for (int i = 0; i <= 20000; ++i)
        best = std::min(best, p.inq_dist(c.inq_position(n * i / 20000.0)));
    return best;
}

}  // namespace

TEST(VBezierCurve2D, ControlPointsListAndReplaceTheSegments)
{
    visiontest::Messages messages;
    VBezierCurve2D c(wave_points(), false);
    const unsigned int n = c.inq_no_segments();
    ASSERT_EQ(n, 6u);
    VPoint2DVec points = c.inq_bezier_points();
    // Neighbouring segments share their end point, so n segments have 3n + 1 control points, 19
    // for six segments, and point 3i is knot i.
    ASSERT_EQ(points.inq_no_points(), 3 * n + 1);
    for (unsigned int i = 0; i <= n; ++i) {
        EXPECT_NEAR(points[3 * i].x, c.inq_position(static_cast<double>(i)).x, 1e-12);
        EXPECT_NEAR(points[3 * i].y, c.inq_position(static_cast<double>(i)).y, 1e-12);
        // Looser than the two checks above because this one compares with the input data, which
        // the fit meets only up to its small regularisation.
        EXPECT_NEAR(points[3 * i].x, wave_points()[i].x, 1e-9);
    }
    // The list must match the existing segment count; a shorter one is refused with a message
    // rather than shrinking the curve.
    c.set_bezier_points(points.inq(0, 3 * n - 1));
    EXPECT_TRUE(messages.has("VBezierCurve2D::set_bezier_points -- vector is not the right size\n"));
    for (unsigned int i = 0; i < points.inq_no_points(); ++i)
        points[i] = VPoint2D(points[i].x + 1, points[i].y * 2, false);
    c.set_bezier_points(points);
    const VPoint2DVec back = c.inq_bezier_points();
    for (unsigned int i = 0; i < back.inq_no_points(); ++i) {
        EXPECT_EQ(back[i].x, points[i].x);
        EXPECT_EQ(back[i].y, points[i].y);
        // The points were built with false as their third argument, yet they read back as set.
        EXPECT_TRUE(back[i].inq_is_set());
    }
    // The 3n + 1 rule holds for n = 0 too: an empty curve lists one point, and that point is
    // unset.
    const VPoint2DVec none = VBezierCurve2D().inq_bezier_points();
    ASSERT_EQ(none.inq_no_points(), 1u);
    EXPECT_FALSE(none[0].inq_is_set());
    // Index n is one past the last segment. The result has zero coordinates but its points count
    // as set, so the message is the way to tell it from a real segment.
    const VBezier2D out = c.inq_bezier2D(n);
    EXPECT_TRUE(out.p0.inq_is_set());
    EXPECT_EQ(out.p2.x, 0.0);
    EXPECT_TRUE(messages.has("VBezier1DCurve::inq_bezier -- index is out of range\n"));
}

TEST(VBezierCurve2D, SetNeedsTwoRows)
{
    visiontest::Messages messages;
    VBezierCurve2D c(wave_points(), true);
    EXPECT_TRUE(c.inq_closed());
    // Closing adds the segment from the last point back to the first, seven instead of six.
    ASSERT_EQ(c.inq_no_segments(), 7u);
    // Three rows of two values hold enough numbers but have the wrong shape. The refusal must
    // leave the old segments and the closed flag as they were.
    c.set(arraytest::make(3, 2, {1, 2, 3, 4, 5, 6}), false);
    EXPECT_TRUE(messages.has("VBezierCurve2D::set -- input data must be in format 2 x N"));
    EXPECT_EQ(c.inq_no_segments(), 7u);
    EXPECT_TRUE(c.inq_closed());
    const VBezierCurve2D from_contour(VContour(wave_points(), true));
    EXPECT_TRUE(from_contour.inq_closed());
    EXPECT_EQ(from_contour.inq_no_segments(), 7u);
}

TEST(VBezierCurve2D, NearestPointsAgainstDenseSampling)
{
    visiontest::Messages messages;
    const VBezierCurve2D c(wave_points(), true);
    // The 11 by 5 grid covers points on both sides of the wave and beyond its ends.
    for (double x = -10; x <= 70; x += 7.5)
        for (double y = -12; y <= 14; y += 6.5) {
            const VPoint2D p(x, y);
            const double best = dense_distance(c, p);
            const double d = c.inq_distance_to_curve(p);
            EXPECT_GE(d, best - 1e-9);
            // Segment searches stop within 1.0 of p or on intervals of 0.01.
            EXPECT_LE(d, std::max(best, 1.0) + 0.5) << x << " " << y;
            // Distance and position must come from the same nearest point, whichever one the
            // search settled on.
            EXPECT_NEAR(c.inq_nearest_position(p).inq_dist(p), d, 1e-12);
        }
    EXPECT_EQ(messages.count(), 0u);
    const VBezierCurve2D empty;
    // With nothing to search, the distance is the largest double and the parameter is -1, which no
    // valid position on a curve can have.
    EXPECT_EQ(empty.inq_distance_to_curve(VPoint2D(1, 1)), std::numeric_limits<double>::max());
    EXPECT_EQ(empty.inq_nearest_parameter(VPoint2D(1, 1)), -1.0);
    EXPECT_TRUE(messages.has("VBezierCurve2D::inq_nearest_parameter -- curve has no segments\n"));
    EXPECT_FALSE(empty.inq_nearest_position(VPoint2D(1, 1)).inq_is_set());
}

TEST(VBezierCurve2D, OneCrossingSearchesFromItsHint)
{
    VBezierCurve2D c(wave_points(), false);
    const VLineSegment2D s(VPoint2D(-5, 0.5), VPoint2D(65, 0.5));
    const std::vector<VPoint2D> all = c.inq_intersections(s);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_GT(all[0].x, 20.0);
    EXPECT_LT(all[0].x, 30.0);
    EXPECT_GT(all[1].x, 50.0);
    // Listing all crossings does not touch the hint; only a search for one crossing sets it.
    EXPECT_EQ(c.inq_intersection_hint(), -1);
    const VPoint2D first = c.inq_one_intersection(s);
    EXPECT_EQ(c.inq_intersection_hint(), 2);
    EXPECT_EQ(first, all[0]);
    // From the hint 2 the search tests 3, then 2.
    EXPECT_EQ(c.inq_one_intersection(s), all[0]);
    EXPECT_EQ(c.inq_intersection_hint(), 2);
    // A probe near the far crossing: found from the hint, which moves on.
    const VLineSegment2D far(VPoint2D(52, -10), VPoint2D(56, 10));
    // The probe passes y = 0 at x = 54, and x from 50 to 60 belongs to segment 5, so the hint
    // moves from 2 to 5.
    const VPoint2D q = c.inq_one_intersection(far);
    EXPECT_TRUE(q.inq_is_set());
    EXPECT_EQ(c.inq_intersection_hint(), 5);
    const VLineSegment2D miss(VPoint2D(0, 20), VPoint2D(60, 20));
    // The line y = 20 lies far above the wave. A failed search clears the hint instead of keeping
    // the old segment.
    EXPECT_FALSE(c.inq_one_intersection(miss).inq_is_set());
    EXPECT_EQ(c.inq_intersection_hint(), -1);
    // The closest point of a missing segment: nearest by the searches, the
    // hint left at -1.
    const VPoint2D near = c.inq_closest_point(miss, 1e-4);
    ASSERT_TRUE(near.inq_is_set());
    EXPECT_EQ(c.inq_intersection_hint(), -1);
    double best = 1e300;
    // The factor 6.0 is the segment count, so the samples span the whole curve.
    for (int i = 0; i <= 60000; ++i)
        best = std::min(best, miss.inq_dist(c.inq_position(6.0 * i / 60000), false, false));
    EXPECT_NEAR(miss.inq_dist(near, false, false), best, 1e-3);
    // When the segment does cross the curve, the closest point is the crossing itself, and finding
    // it sets the hint again.
    EXPECT_EQ(c.inq_closest_point(s, 1e-4), all[0]);
    EXPECT_EQ(c.inq_intersection_hint(), 2);
}

TEST(VBezierCurve2D, CrossingsOfTwoCurves)
{
    const VBezierCurve2D wave(wave_points(), false);
    const VBezierCurve2D line(std::vector<VPoint2D>{VPoint2D(-5, 0.5), VPoint2D(30, 0.5), VPoint2D(65, 0.5)}, false);
    const VPoint2DVec hits = wave.inq_intersections(line);
    // At least two, not exactly two, since one crossing may be reported more than once; the loop
    // only asks that every hit lies near an exact crossing.
    ASSERT_GE(hits.inq_no_points(), 2u);
    const std::vector<VPoint2D> exact = wave.inq_intersections(VLineSegment2D(VPoint2D(-5, 0.5), VPoint2D(65, 0.5)));
    for (unsigned int i = 0; i < hits.inq_no_points(); ++i) {
        const double d = std::min(hits[i].inq_dist(exact[0]), hits[i].inq_dist(exact[1]));
        EXPECT_LT(d, 0.2) << i;
    }
    // Two coincident curves of about 1,000 px finish; each pair reports each
    // position once.
    std::vector<VPoint2D> outline;
    // Twelve points about 30 degrees apart go once round an ellipse with half axes 400 and 300.
    // Left open, they give 11 segments.
    for (int i = 0; i < 12; ++i)
        outline.emplace_back(500 + 400 * std::cos(i * 0.5236), 500 + 300 * std::sin(i * 0.5236));
    const VBezierCurve2D big(outline, false);
    const auto start = std::chrono::steady_clock::now();
    const VPoint2DVec self = big.inq_intersections(big);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(self.inq_no_points(), 1000u);
    EXPECT_LT(seconds, 60.0);
    // Only every 97th point is checked, because each check samples the curve 20,001 times.
    for (unsigned int i = 0; i < self.inq_no_points(); i += 97)
        EXPECT_LT(dense_distance(big, self[i]), 0.2);
}

// Segments stacked on one another make every pair of two curves coincide.
// The search shares one budget of piece comparisons (four pairs' for these
// four segments against four): four pairs refine as a pair alone does and
// the other twelve start on a spent budget, each reporting its one
// overlapping box's crossing. Charging each pair its own budget made such a
// curve cost the square of its segment count.
TEST(VBezierCurve2D, StackedCoincidentSegmentsShareOneComparisonBudget)
{
    // 20,000 units long: one coincident pair alone spends its whole budget.
    const VBezier2D seg(VPoint2D(0, 0), VPoint2D(7000, 3000), VPoint2D(13000, 3000), VPoint2D(20000, 0));
    // The budget is passed by pointer and counted down by the call, so the caller can see what is
    // left or hand the rest to another pair.
    long left = VBezier2D::inq_max_split_pairs();
    const VPoint2DVec one = seg.inq_intersections(seg, &left);
    EXPECT_LE(left, 0);
    ASSERT_GT(one.inq_no_points(), 100u);
    // A spent budget: the overlapping boxes are compared once and give one
    // crossing, on the segment.
    long none = 0;
    const VPoint2DVec spent = seg.inq_intersections(seg, &none);
    ASSERT_EQ(spent.inq_no_points(), 1u);
    // The one comparison is still charged, taking the budget from 0 to -1.
    EXPECT_EQ(none, -1);
    // The crossing is the middle of the segment: x = (3 * 7000 + 3 * 13000 + 20000) / 8 = 10000
    // and y = (3 * 3000 + 3 * 3000) / 8 = 2250.
    EXPECT_LT(spent[0].inq_dist(seg.inq_position(0.5)), 1e-9);

    // The fitted points only provide four segments to overwrite. Afterwards the segments no longer
    // join end to end, which the crossing search does not need.
    VBezierCurve2D stacked(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(1, 0), VPoint2D(2, 0), VPoint2D(3, 0),
                                                 VPoint2D(4, 0)},
                           false);
    ASSERT_EQ(stacked.inq_no_segments(), 4u);
    for (unsigned int i = 0; i < 4; ++i)
        stacked.set_bezier2D(i, seg);
    const VPoint2DVec all = stacked.inq_intersections(stacked);
    EXPECT_LE(all.inq_no_points(), 4 * one.inq_no_points() + 12);
    // The lower limit makes sure that sharing the budget does not stop every pair from refining.
    EXPECT_GT(all.inq_no_points(), one.inq_no_points() / 2);
    // The samples below are at most about 0.12 apart on this long segment, fine enough for the 0.2
    // limit but costly, hence the large step.
    for (unsigned int i = 0; i < all.inq_no_points(); i += 1001) {
        double best = std::numeric_limits<double>::max();
        for (int k = 0; k <= 200000; ++k)
            best = std::min(best, all[i].inq_dist(seg.inq_position(k / 200000.0)));
        EXPECT_LT(best, 0.2) << i;
    }
}

TEST(VBezierCurve2D, SubCurvesAndTransforms)
{
    visiontest::Messages messages;
    VBezierCurve2D c(wave_points(), false);
    // Run only to set the hint to 2, so that the cut below has one to take over.
    c.inq_one_intersection(VLineSegment2D(VPoint2D(-5, 0.5), VPoint2D(65, 0.5)));
    const VBezierCurve2D piece = c.inq_sub_curve(1.5, 4.25);
    ASSERT_EQ(piece.inq_no_segments(), 4u);  // parts of segments 1 to 4
    EXPECT_FALSE(piece.inq_closed());
    // The piece takes over the hint's number unchanged; it only decides where the next search
    // starts.
    EXPECT_EQ(piece.inq_intersection_hint(), 2);
    EXPECT_NEAR(piece.inq_position(0.0).x, c.inq_position(1.5).x, 1e-9);
    // The piece's first segment is the half [1.5, 2] and its second is [2, 3], so its parameter 2
    // is parameter 3 of c.
    EXPECT_NEAR(piece.inq_position(2.0).y, c.inq_position(3.0).y, 1e-9);
    EXPECT_NEAR(piece.inq_position(4.0).y, c.inq_position(4.25).y, 1e-9);
    EXPECT_EQ(messages.count(), 0u);
    EXPECT_EQ(c.inq_sub_curve(2, 1).inq_no_segments(), 0u);
    EXPECT_TRUE(messages.has("VBezierCurve2D::inq_sub_curve -- start and end values not valid\n"));
    EXPECT_EQ(VBezierCurve2D(wave_points(), true).inq_sub_curve(0, 1).inq_no_segments(), 0u);
    EXPECT_TRUE(messages.has("VBezierCurve2D::inq_sub_curve -- only works for open curves\n"));

    const VPoint2DVec before = c.inq_bezier_points();
    VTransform2DEuc identity;
    c.transform(&identity);
    // Exact equality: an identity transform must not even introduce rounding.
    EXPECT_TRUE(c.inq_bezier_points() == before);
    c.transform(nullptr);
    EXPECT_TRUE(messages.has("VBezierCurve2D::transform -- no transform given\n"));
    const VRect box = c.inq_bounding_box(0);
    // Segment 0 starts at the point (0, 3), so its box must reach x = 0.
    EXPECT_LE(box.inq_min_x(), 0.0 + 1e-9);
}

TEST(VBezierCurve2D, XmlRoundTrip)
{
    kytest::ScratchDir dir;
    const VBezierCurve2D c(wave_points(), true);
    VBezierCurve2D back;
    ASSERT_TRUE(curvetest::xml_round_trip(c, &back, dir));
    EXPECT_TRUE(back.inq_closed());
    EXPECT_TRUE(back.inq_bezier_points() == c.inq_bezier_points());

    // Coordinate curves of different lengths are refused.
    VXmlDoc doc;
    VXmlNode top(doc, "BezierCurve2D");
    // The x curve through three values has two segments and the y curve through two values has
    // one, so they cannot form one planar curve.
    top.add_child(VBezierCurve1D(curvetest::row({1, 2, 3}), false).write_to_xml(doc));
    top.add_child(VBezierCurve1D(curvetest::row({1, 2}), false).write_to_xml(doc));
    ASSERT_TRUE(doc.set_root(top));
    visiontest::Messages messages;
    VXmlNode root = doc.inq_root();
    // Starting from a filled curve shows that a failed read empties both coordinates rather than
    // leaving old or half-read segments.
    VBezierCurve2D bad(wave_points(), false);
    EXPECT_FALSE(bad.read_from_xml(root));
    EXPECT_EQ(bad.inq_no_segments(), 0u);
    EXPECT_EQ(bad.inq_curve_y().inq_no_segments(), 0u);
    EXPECT_EQ(messages.count(), 1u);
}
