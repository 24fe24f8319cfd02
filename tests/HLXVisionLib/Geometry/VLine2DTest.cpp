/*
 * Checks 2D lines with coefficients a, b and c: queries on lines built from two points,
 * least-squares fits against cv::fitLine, and a robust fit on points with outliers. Lines built
 * from two points keep unscaled coefficients, so a, b and c are compared directly only where the
 * input fixes them. The fits are judged through directions and distances instead, which do not
 * depend on scale. Random input comes from fixed seeds.
 */
#include "HLXVisionLib/Geometry/VLine2D.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/Geometry/VLineSegment2D.h"
#include "HLXVisionLib/Geometry/VPoint2DVec.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <random>

using namespace HLXVisionLib;

TEST(VLine2D, TwoPointLineAndQueries)
{
    const VLine2D h(VPoint2D(0, 0), VPoint2D(10, 0));
    EXPECT_EQ(h.a, 0);
    // b is the difference in x, 10 - 0, because the constructor does not normalise. The
    // perpendicular (0, 1) below is (a, b) divided by its length, 10.
    EXPECT_EQ(h.b, 10);
    EXPECT_EQ(h.c, 0);
    EXPECT_TRUE(h.inq_is_horizontal());
    EXPECT_FALSE(h.inq_is_vertical());
    EXPECT_EQ(h.inq_distance_to_point(VPoint2D(3, 4)), 4);
    EXPECT_EQ(h.inq_project_point(VPoint2D(3, 4)), VPoint2D(3, 0));
    EXPECT_EQ(h.inq_vector_along(), VPoint2D(1, 0));
    EXPECT_EQ(h.inq_vector_perpendicular(), VPoint2D(0, 1));
    // The default line and a line through two equal points have no direction. Their zero
    // coefficients must give zeros, not a division by a zero length.
    EXPECT_EQ(VLine2D().inq_vector_perpendicular(), VPoint2D(0, 0));
    EXPECT_EQ(VLine2D(VPoint2D(2, 2), VPoint2D(2, 2)).a, 0);

    const VLine2D d1(VPoint2D(0, 0), VPoint2D(1, 1)), d2(VPoint2D(0, 1), VPoint2D(1, 0));
    EXPECT_EQ(d1.inq_intersection(d2), VPoint2D(0.5, 0.5));
    EXPECT_TRUE(d1.inq_intersection(d2).set_flag);
    EXPECT_EQ(VPoint2D(d1, d2), VPoint2D(0.5, 0.5));
    const VLine2D parallel(VPoint2D(0, 1), VPoint2D(1, 2));
    // Parallel lines have no single common point. That is reported through set_flag, so test the
    // flag before using the coordinates.
    EXPECT_FALSE(d1.inq_intersection(parallel).set_flag);
    EXPECT_FALSE(VPoint2D(d1, parallel).set_flag);
    EXPECT_TRUE(d1.inq_is_parallel(parallel));
    EXPECT_TRUE(d1.inq_is_perpendicular(d2));
    EXPECT_EQ(VLine2D(VLineSegment2D(VPoint2D(0, 0), VPoint2D(10, 0))).b, 10);

    // One normal form per line: the same line from either direction.
    EXPECT_TRUE(d1 == VLine2D(VPoint2D(3, 3), VPoint2D(-1, -1)));
    EXPECT_FALSE(d1 == parallel);
    // (-3, -4) has length 5 and the sign is flipped too: -3 / -5 = 0.6. Without a settled sign one
    // line would have two normal forms.
    const VLine2D n = VLine2D(-3, -4, 0).inq_normalise();
    EXPECT_DOUBLE_EQ(n.a, 0.6);
    EXPECT_DOUBLE_EQ(n.b, 0.8);
}

TEST(VLine2D, FitMatchesOpenCV)
{
    const VLine2D diag(VPoint2DVec(VPoint2D(0, 0), VPoint2D(1, 1), VPoint2D(2, 2)));
    EXPECT_NEAR(std::fabs(diag.inq_vector_along().x), std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(diag.inq_distance_to_point(VPoint2D(5, 5)), 0, 1e-12);

    std::mt19937 gen(21);
    std::normal_distribution<double> noise(0, 0.5);
    std::uniform_real_distribution<double> t(-50, 50);
    for (int round = 0; round < 10; ++round) {
        // The angles run from 0 to 3.33 radians, so the rounds include a nearly vertical line
        // (1.48 at round 4) and slopes of both signs.
        const double angle = round * 0.37, ox = 10 * round, oy = -3 * round;
        VPoint2DVec points;
        std::vector<cv::Point2f> cvpoints;
        for (int i = 0; i < 500; ++i) {
            const double s = t(gen);
            const VPoint2D p(ox + s * std::cos(angle) + noise(gen), oy + s * std::sin(angle) + noise(gen));
            points.push_back(p);
            cvpoints.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        }
        cv::Vec4f cvline;
        cv::fitLine(cvpoints, cvline, cv::DIST_L2, 0, 0.01, 0.01);
        const VLine2D line(points);
        const VPoint2D u = line.inq_vector_along();
        // Same direction up to sign, and the OpenCV point lies on our line.
        EXPECT_NEAR(std::fabs(u.x * cvline[0] + u.y * cvline[1]), 1, 1e-5) << round;
        EXPECT_NEAR(line.inq_distance_to_point(VPoint2D(cvline[2], cvline[3])), 0, 1e-4) << round;
    }
}

TEST(VLine2D, RobustFitAndTooFewPoints)
{
    visiontest::Messages messages;
    VPoint2DVec points;
    for (int i = 0; i < 10; ++i)
        points.push_back(VPoint2D(i, 2 * i + 1));
    points.push_back(VPoint2D(3, 40));
    points.push_back(VPoint2D(8, -30));
    VSRand(4);
    VLine2D robust;
    robust.fit_robust(points, 0.5, 50);
    for (int i = 0; i < 10; ++i)
        EXPECT_NEAR(robust.inq_distance_to_point(points[static_cast<unsigned int>(i)]), 0, 1e-9);
    // The outlier's distance from y = 2x + 1 is |6 - 40 + 1| / sqrt(5), about 14.8, so it has not
    // pulled the line towards itself.
    EXPECT_GT(robust.inq_distance_to_point(VPoint2D(3, 40)), 10);

    // Fewer than two points: a warning and (0, 0, 0), and no endless draw.
    VLine2D one(1, 2, 3);
    // The line starts as (1, 2, 3), so the zeros below show that a refused fit overwrites the old
    // coefficients.
    one.fit_robust(VPoint2DVec(VPoint2D(1, 1)), 0.5, 10);
    EXPECT_EQ(one.a, 0);
    EXPECT_EQ(one.c, 0);
    EXPECT_TRUE(messages.has("VLine2D::fit_robust -- at least two points are needed\n"));
    VLine2D none(1, 2, 3);
    none.fit(VPoint2DVec());
    EXPECT_EQ(none.b, 0);
    EXPECT_TRUE(messages.has("VLine2D::fit -- at least two points are needed\n"));
}
