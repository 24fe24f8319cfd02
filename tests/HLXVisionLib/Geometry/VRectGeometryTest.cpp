// The rectangle's members over point vectors, contours, lines and segments.
#include "HLXVisionLib/Geometry/VRect.h"

#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Geometry/VContour.h"
#include "HLXVisionLib/Geometry/VContourVec.h"
#include "HLXVisionLib/Geometry/VLine2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VLineSegment2DVec.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

using namespace HLXVisionLib;

TEST(VRectGeometry, BoxesOfPointsAndContours)
{
    // The middle point is unset and must be ignored; if it counted, the box would reach to 50
    // instead of spanning (1, 2) to (3, 6).
    const VPoint2DVec pts(VPoint2D(1, 2), VPoint2D(50, 50, false), VPoint2D(3, 6));
    const VRect box(pts, true);
    EXPECT_NEAR(box.center.x, 2, 1e-9);
    EXPECT_NEAR(box.center.y, 4, 1e-9);
    EXPECT_NEAR(box.width, 2, 1e-9);
    EXPECT_TRUE(box.inq_contains_point(VPoint2D(3, 6)));
    // A single point, or points that are all unset, give the default rectangle.
    EXPECT_EQ(VRect(VPoint2DVec(VPoint2D(1, 1)), true), VRect());
    EXPECT_EQ(VRect(VPoint2DVec(VPoint2D(1, 1, false), VPoint2D(2, 2, false)), true), VRect());
    EXPECT_EQ(VRect(VContour(pts, true)), box);
    // The box spans the points of both contours together, so their extremes again give (1, 2) to
    // (3, 6).
    EXPECT_EQ(VRect(VContourVec(VContour(VPoint2D(1, 2), VPoint2D(2, 2), false),
                                VContour(VPoint2D(3, 6), VPoint2D(3, 5), false))),
              box);
}

TEST(VRectGeometry, MinimumAreaRectangleMatchesOpenCV)
{
    std::mt19937 gen(2);
    std::normal_distribution<double> n(0, 1);
    for (int round = 0; round < 20; ++round) {
        // Runs from 0.1 to 2.57 radians without landing on a multiple of a quarter turn, so the
        // tilted case is tested each round.
        const double angle = 0.1 + 0.13 * round;
        std::vector<VPoint2D> points;
        std::vector<cv::Point2f> cvpoints;
        for (int i = 0; i < 200; ++i) {
            // A cloud stretched along u, then turned by angle about (100, 50).
            const double u = 30 * n(gen), v = 8 * n(gen);
            const VPoint2D p(100 + u * std::cos(angle) - v * std::sin(angle), 50 + u * std::sin(angle) + v * std::cos(angle));
            points.push_back(p);
            cvpoints.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        }
        const VRect r(points, false);
        const cv::RotatedRect ref = cv::minAreaRect(cvpoints);
        // Area and centre are compared, not width, height and angle, because the same rectangle
        // can also be described with its sides swapped and a quarter turn added.
        EXPECT_NEAR(r.width * r.height, ref.size.area(), 1e-3 * ref.size.area()) << round;
        EXPECT_NEAR(r.center.x, ref.center.x, 1e-2) << round;
        EXPECT_NEAR(r.center.y, ref.center.y, 1e-2) << round;
        // Some points lie on the sides of the tightest rectangle, so a thin border absorbs
        // rounding.
        for (const VPoint2D& p : points)
            EXPECT_TRUE(r.inq_add_border(1e-6).inq_contains_point(p));
    }
}

TEST(VRectGeometry, EdgesSegmentsAndDistances)
{
    const VRect r(VPoint2D(5, 5), 10, 10, 0);
    EXPECT_EQ(r.inq_contour(), VContour(std::vector<VPoint2D>{{0, 0}, {0, 10}, {10, 10}, {10, 0}}, true));
    const VLineSegment2DVec edges = r.inq_line_segments();
    // Stops here on a wrong count, before edges[3] is read.
    ASSERT_EQ(edges.inq_size(), 4u);
    EXPECT_EQ(edges[0], VLineSegment2D(VPoint2D(0, 0), VPoint2D(0, 10)));
    // The last edge closes the outline, from the fourth corner back to the first.
    EXPECT_EQ(edges[3], VLineSegment2D(VPoint2D(10, 0), VPoint2D(0, 0)));
    EXPECT_EQ(arraytest::values(r.inq_contains_points(VPoint2DVec(VPoint2D(1, 1), VPoint2D(11, 1)))),
              (std::vector<double>{1, 0}));

    const VLineSegment2D inside(VPoint2D(1, 1), VPoint2D(9, 9)), crossing(VPoint2D(5, 5), VPoint2D(15, 5)),
        outside(VPoint2D(20, 20), VPoint2D(30, 20));
    EXPECT_TRUE(r.inq_contains_segment(inside));
    EXPECT_FALSE(r.inq_contains_segment(crossing));
    // Intersecting means meeting the boundary: a segment wholly inside does not count.
    EXPECT_FALSE(r.inq_intersects_line_segment(inside));
    EXPECT_TRUE(r.inq_intersects_line_segment(crossing));
    EXPECT_FALSE(r.inq_intersects_line_segment(outside));
    EXPECT_TRUE(r.inq_intersects_contour(VContour(VPoint2D(1, 1), VPoint2D(2, 2), VPoint2D(30, 30), false)));
    EXPECT_FALSE(r.inq_intersects_contour(VContour(VPoint2D(1, 1), VPoint2D(30, 30), false)));
    // Starting at the centre, the segment leaves through the side x = 10, so there is a single
    // crossing point.
    EXPECT_EQ(r.inq_intersecting_segment(crossing), (std::vector<VPoint2D>{{10, 5}}));
    // The line y = 3 is cut down to the part between the sides x = 0 and x = 10; a line that
    // misses gives the default segment.
    const VLineSegment2D chord = r.inq_intersecting_segment(VLine2D(VPoint2D(-5, 3), VPoint2D(20, 3)));
    EXPECT_EQ(chord.point_1, VPoint2D(0, 3));
    EXPECT_EQ(chord.point_2, VPoint2D(10, 3));
    EXPECT_EQ(r.inq_intersecting_segment(VLine2D(VPoint2D(-5, 30), VPoint2D(20, 30))), VLineSegment2D());

    // The side y = 0 is 2 away and x = 0 is 3 away, so the point drops onto y = 0.
    EXPECT_EQ(r.inq_closest_point_on_boundary(VPoint2D(3, 2)), VPoint2D(3, 0));
    EXPECT_EQ(r.inq_dist(VPoint2D(3, 2)), 0);
    // 3 past the right side and 4 past y = 10 give sqrt(9 + 16) = 5; a point inside is at distance
    // 0.
    EXPECT_EQ(r.inq_dist(VPoint2D(13, 14)), 5);
    // The other rectangle spans 14 to 16 by 4 to 6. The expected value is the distance between
    // nearest corners, such as (10, 0) and (14, 4).
    EXPECT_EQ(r.inq_dist(VRect(VPoint2D(15, 5), 2, 2, 0)), std::sqrt(16.0 + 16.0));

    // The arguments are low and high pairs, two for each box. Ranges that merely touch at 2, on
    // either axis, do not intersect.
    EXPECT_TRUE(VRect::inq_intersects(0, 2, 0, 2, 1, 3, 1, 3));
    EXPECT_FALSE(VRect::inq_intersects(0, 2, 0, 2, 2, 3, 1, 3));
    EXPECT_FALSE(VRect::inq_intersects(0, 2, 0, 2, 1, 3, 2, 3));
}
