// Contour lists over the distance and reshaping operations: the signed
// distance to the nearest contour, the grid search for places near every
// contour, and the per-contour dilation, simplification and subdivision.
#include "HLXVisionLib/Geometry/VContourVec.h"

#include "HLXVisionLib/Geometry/VRect.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

using HLXVisionLib::VContour;
using HLXVisionLib::VContourVec;
using HLXVisionLib::VPoint2D;
using HLXVisionLib::VPoint2DVec;
using HLXVisionLib::VRect;

namespace {

VContour square(double x0, double y0, double x1, double y1, bool closed = true)
{
    return VContour(VPoint2D(x0, y0), VPoint2D(x1, y0), VPoint2D(x1, y1), VPoint2D(x0, y1), closed);
}

}  // namespace

TEST(VContourVecDistance, SignedDistanceToNearestContour)
{
    const VContourVec list(square(0, 0, 10, 10), square(20, 0, 30, 10), VContour(VPoint2D(0, 20), VPoint2D(30, 20), false));
    EXPECT_DOUBLE_EQ(list.inq_signed_dist(VPoint2D(5, 5)), -5);
    EXPECT_DOUBLE_EQ(list.inq_signed_dist(VPoint2D(15, 5)), 5);
    EXPECT_DOUBLE_EQ(list.inq_signed_dist(VPoint2D(24, 8)), -2);
    EXPECT_DOUBLE_EQ(list.inq_signed_dist(VPoint2D(15, 18)), 2);
    EXPECT_EQ(VContourVec().inq_signed_dist(VPoint2D(1, 1)), std::numeric_limits<double>::max());

    // Against OpenCV on two disjoint polygons: the nearer one decides.
    std::mt19937 rng(2);
    std::uniform_real_distribution<double> coord(-10, 40);
    const std::vector<cv::Point2f> a{{0, 0}, {10, 0}, {10, 10}, {0, 10}}, b{{20, 0}, {30, 0}, {30, 10}, {20, 10}};
    for (int k = 0; k < 200; ++k) {
        const cv::Point2f p(static_cast<float>(coord(rng)), static_cast<float>(coord(rng)));
        const double expected = std::min(-cv::pointPolygonTest(a, p, true), -cv::pointPolygonTest(b, p, true));
        const VContourVec two(square(0, 0, 10, 10), square(20, 0, 30, 10));
        EXPECT_NEAR(two.inq_signed_dist(VPoint2D(p.x, p.y)), expected, 1e-4);
    }
}

TEST(VContourVecDistance, CrossingPoints)
{
    const VContourVec cross(VContour(VPoint2D(0, 5), VPoint2D(10, 5), false),
                            VContour(VPoint2D(5, 0), VPoint2D(5, 10), false));
    const VRect area(VPoint2D(0, 0), VPoint2D(10, 10));
    const VPoint2DVec one = cross.inq_crossing_point(area, 1);
    ASSERT_EQ(one.inq_no_points(), 1u);
    EXPECT_EQ(one[0], VPoint2D(5, 5));
    EXPECT_TRUE(one[0].inq_is_set());

    // A wider threshold: the nine points around the crossing, by summed
    // distance (0, then 1 at the four sides, then 2 at the corners), equal
    // sums in grid order (x outer, y inner).
    const VPoint2DVec nine = cross.inq_crossing_point(area, 1.5);
    const std::vector<VPoint2D> expected{VPoint2D(5, 5), VPoint2D(4, 5), VPoint2D(5, 4), VPoint2D(5, 6),
                                         VPoint2D(6, 5), VPoint2D(4, 4), VPoint2D(4, 6), VPoint2D(6, 4),
                                         VPoint2D(6, 6)};
    ASSERT_EQ(nine.inq_no_points(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(nine[static_cast<unsigned int>(i)], expected[i]) << i;

    // Ends extended: the short stubs still meet where their lines cross.
    const VContourVec stubs(VContour(VPoint2D(0, 5), VPoint2D(2, 5), false),
                            VContour(VPoint2D(5, 8), VPoint2D(5, 10), false));
    const VPoint2DVec met = stubs.inq_crossing_point(area, 0.5);
    ASSERT_EQ(met.inq_no_points(), 1u);
    EXPECT_EQ(met[0], VPoint2D(5, 5));

    // Inside a closed contour counts as close: the deepest point first.
    const VContourVec inside(square(2, 2, 8, 8));
    const VPoint2DVec deep = inside.inq_crossing_point(area, 0.5);
    EXPECT_EQ(deep.inq_no_points(), 7u * 7u);
    EXPECT_EQ(deep[0], VPoint2D(5, 5));
}

TEST(VContourVecDistance, CrossingPointsRefuseBadCalls)
{
    const VContourVec one(square(0, 0, 10, 10));
    visiontest::Messages messages;
    EXPECT_EQ(VContourVec().inq_crossing_point(VRect(VPoint2D(0, 0), VPoint2D(5, 5)), 1).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VContourVec::inq_crossing_point -- there are no contours\n"));
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(one.inq_crossing_point(VRect(VPoint2D(0, 0), VPoint2D(inf, 5)), 1).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VContourVec::inq_crossing_point -- the area is not finite\n"));
    EXPECT_EQ(one.inq_crossing_point(VRect(VPoint2D(0, 0), VPoint2D(1e6, 1e6)), 1).inq_no_points(), 0u);
    EXPECT_TRUE(messages.has("VContourVec::inq_crossing_point -- the area holds too many grid points\n"));
    EXPECT_EQ(one.inq_crossing_point(VRect(VPoint2D(3, 3), VPoint2D(3, 3)), 100).inq_no_points(), 0u);
}

TEST(VContourVecDistance, PerContourReshaping)
{
    const VContour a = square(0, 0, 10, 10);
    const VContour b(VPoint2D(0, 0), VPoint2D(1, 0.1), VPoint2D(2, 0), VPoint2D(3, 0.1), VPoint2D(4, 0), false);
    VContourVec list(a, b);
    EXPECT_EQ(list.inq_dilate_contours(1), VContourVec(a.inq_dilate(1), b));
    EXPECT_EQ(list.inq_simplify_contours(0.5), VContourVec(a.inq_simplify_contour(0.5), b.inq_simplify_contour(0.5)));
    EXPECT_EQ(list.inq_simplify_contours(0.5)[1].inq_no_points(), 2u);
    const VContourVec cut = list.inq_subdivide_max_length(2.5);
    EXPECT_EQ(cut, VContourVec(a.inq_subdivide_max_length(2.5), b.inq_subdivide_max_length(2.5)));
    EXPECT_EQ(cut[0].inq_no_points(), 16u);
    EXPECT_EQ(list, VContourVec(a, b));
    list.subdivide_max_length(2.5);
    EXPECT_EQ(list, cut);
    EXPECT_EQ(VContourVec().inq_dilate_contours(1).inq_size(), 0u);
}
