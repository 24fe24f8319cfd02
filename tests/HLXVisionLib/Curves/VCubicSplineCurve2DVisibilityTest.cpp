/*
 * Cuts an open spline into pieces by a partition of its parameter, and derives such a partition
 * from an occluding contour. Positive stretches stand for visible parts and negative ones for
 * hidden parts, so what inq_visibility_partition returns has the form that inq_split takes.
 * Visibility is tested first with one hand-set mark per knot, then from the contour alone, with
 * OpenCV's point-in-polygon test as the reference.
 */
#include "HLXVisionLib/Curves/VCubicSplineCurve2D.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Graphs/VPartition.h"
#include "HLXVisionLib/Graphs/VPartitionSegment.h"
#include "tests/HLXVisionLib/Curves/CurveTestSupport.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

using namespace HLXVisionLib;
using curvetest::row;

namespace {

// A curve that enters and leaves an occluding blob twice.
const std::vector<VPoint2D> path = {VPoint2D(0, 50),   VPoint2D(40, 48),  VPoint2D(80, 52), VPoint2D(120, 50),
                                    VPoint2D(160, 47), VPoint2D(200, 51), VPoint2D(240, 50)};
const std::vector<VPoint2D> occluder = {VPoint2D(30, 20), VPoint2D(100, 25), VPoint2D(95, 80), VPoint2D(35, 75),
                                        VPoint2D(150, 10), VPoint2D(150, 10)};

std::vector<cv::Point2f> cv_polygon(const std::vector<VPoint2D>& p)
{
    std::vector<cv::Point2f> out;
    for (const VPoint2D& q : p)
        out.emplace_back(static_cast<float>(q.x), static_cast<float>(q.y));
    return out;
}

}  // namespace

TEST(VCubicSplineCurve2DVisibility, SplitCutsThePositiveStretches)
{
    const VCubicSplineCurve2D c(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(10, 5), VPoint2D(20, 0), VPoint2D(30, 8)},
                                false);
    VPartition p(false);
    // Four knots give the parameter range 0 to 3, so this region and the one from 4 to 6 miss the
    // curve and must add no piece. The middle region crosses the knot at 1, hence one piece of two
    // segments, renumbered from 0 to 2.
    p.set_positive_region(-2, -1);
    p.set_positive_region(0.5, 1.5);
    p.set_positive_region(4, 6);
    const std::vector<VCubicSplineCurve2D> pieces = c.inq_split(p);
    ASSERT_EQ(pieces.size(), 1u);
    ASSERT_EQ(pieces[0].inq_no_segments(), 2u);
    EXPECT_NEAR(pieces[0].inq_position(0.0).x, c.inq_position(0.5).x, 1e-12);
    EXPECT_NEAR(pieces[0].inq_position(2.0).y, c.inq_position(1.5).y, 1e-9);
    EXPECT_TRUE(VCubicSplineCurve2D().inq_split(p).empty());
    EXPECT_EQ(c.inq_split(VPartition(true)).size(), 1u);
    EXPECT_EQ(c.inq_split(VPartition(true))[0].inq_no_segments(), 3u);
}

TEST(VCubicSplineCurve2DVisibility, UniformMarksGiveOneStateOverTheCurve)
{
    const VCubicSplineCurve2D c(path, false);
    const VContour square(std::vector<VPoint2D>{VPoint2D(0, 0), VPoint2D(1, 0), VPoint2D(1, 1)}, true);
    // A mark of 1 hides its knot and 0 shows it. Seven knots span the parameters 0 to 6, the range
    // queried below.
    const VPartition hidden = c.inq_visibility_partition(row({1, 1, 1, 1, 1, 1, 1}), square);
    EXPECT_TRUE(hidden.inq_positive_segments(0, 6).empty());
    const VPartition seen = c.inq_visibility_partition(row({0, 0, 0, 0, 0, 0, 0}), square);
    const std::vector<VPartitionSegment> all = seen.inq_positive_segments(0, 6);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].inq_start(), 0.0);
    EXPECT_EQ(all[0].inq_end(), 6.0);
    EXPECT_TRUE(c.inq_visibility_partition(row({1}), square).inq_positive_segments(0, 6).empty());
}

TEST(VCubicSplineCurve2DVisibility, HiddenWhereTheCurveRunsInsideAgainstPointPolygonTest)
{
    const VCubicSplineCurve2D c(path, false);
    const std::vector<VPoint2D> blob(occluder.begin(), occluder.begin() + 4);
    const VContour contour(blob, true);
    const std::vector<cv::Point2f> poly = cv_polygon(blob);
    const VPartition p = c.inq_visibility_partition(contour);
    int compared = 0;
    for (int i = 1; i < 6000; ++i) {
        const double u = 6.0 * i / 6000;
        const VPoint2D q = c.inq_position(u);
        // With its last argument true, OpenCV returns the distance to the outline, positive inside
        // and negative outside, so a visible point has a negative distance.
        const double signed_dist = cv::pointPolygonTest(poly, cv::Point2f(q.x, q.y), true);
        // Within 0.01 of a segment of a boundary (segments are about 40 px
        // long) the bisection may put it either side.
        if (std::fabs(signed_dist) < 0.5)
            continue;
        EXPECT_EQ(p.inq(u), signed_dist < 0) << u;
        ++compared;
    }
    // Of the 5999 samples more than 5000 must survive the skip, or the loop would prove little.
    EXPECT_GT(compared, 5000);
    const std::vector<VPartitionSegment> hidden = p.inq_negative_segments(0, 6);
    ASSERT_EQ(hidden.size(), 1u);
    // The left edge runs from (35, 75) to (30, 20) and is near x = 32.5 at y = 48; the right edge
    // is near 97.6 at y = 51.
    EXPECT_NEAR(c.inq_position(hidden[0].inq_start()).x, 32, 3);
    EXPECT_NEAR(c.inq_position(hidden[0].inq_end()).x, 97, 3);
    EXPECT_EQ(VCubicSplineCurve2D().inq_visibility_partition(contour).inq_positive_segments(0, 1).size(), 0u);
}
