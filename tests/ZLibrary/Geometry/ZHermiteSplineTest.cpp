/*
 * Pins a cubic defined by two end positions with their values and slopes, in the parameter t = (x
 * - x0) / d, where d is the interval length. The checks go from coefficients to values inside and
 * beyond the ends, then to end slopes and the zero-length interval.
 */
#include "ZLibrary/Geometry/ZHermiteSpline.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/ZLibrary/Geometry/GeometryTestSink.h"

namespace {

TEST(ZHermiteSplineTest, CoefficientsFromEndsAndSlopes)
{
    ZHermiteSpline h(1.0f, 3.0f, 2.0f, 5.0f, 0.5f, -1.0f);
    // d = 2
    EXPECT_FLOAT_EQ(h.inq_c0(), 2.0f);
    EXPECT_FLOAT_EQ(h.inq_c1(), 1.0f);
    // c2 is 3*y1 - 3*y0 - 2*d*m0 - d*m1, here 9; with c3 = -7 the four coefficients sum to 5, the
    // value at t = 1.
    EXPECT_FLOAT_EQ(h.inq_c2(), 15.0f - 6.0f - 2.0f + 2.0f);
    EXPECT_FLOAT_EQ(h.inq_c3(), 4.0f - 10.0f + 1.0f - 2.0f);
    EXPECT_FLOAT_EQ(h.get_value(1.0f), 2.0f);
    EXPECT_FLOAT_EQ(h.get_value(3.0f), 5.0f);
}

struct ValueCase
{
    float m;
    float x;
    float y;
};

TEST(ZHermiteSplineTest, UnitCurveValues)
{
    const ValueCase cases[] = {
        {0.0f, 0.0f, 0.0f}, {0.0f, 0.5f, 0.5f},  {0.0f, 1.0f, 1.0f}, {0.0f, 2.0f, -4.0f},
        {1.0f, 0.25f, 0.25f}, {1.0f, 2.0f, 2.0f}, {1.0f, -1.0f, -1.0f},
    };
    for (const ValueCase& c : cases) {
        // Slopes of 0 give 3t^2 - 2t^3, so x = 2 yields 12 - 16 = -4, unclamped; slopes of 1 give
        // a straight line.
        ZHermiteSpline h(0.0f, 1.0f, 0.0f, 1.0f, c.m, c.m);
        EXPECT_FLOAT_EQ(h.get_value(c.x), c.y) << "m=" << c.m << " x=" << c.x;
    }
}

TEST(ZHermiteSplineTest, SlopesAreHonoured)
{
    ZHermiteSpline h(10.0f, 20.0f, 0.0f, 0.0f, 2.0f, -3.0f);
    const float e = 1e-3f;
    EXPECT_NEAR((h.get_value(10.0f + e) - h.get_value(10.0f)) / e, 2.0f, 0.05f);
    EXPECT_NEAR((h.get_value(20.0f) - h.get_value(20.0f - e)) / e, -3.0f, 0.05f);
}

TEST(ZHermiteSplineTest, EmptyIntervalIsAStepWithoutNaN)
{
    geomtest::SinkCapture sink;
    ZHermiteSpline h(2.0f, 2.0f, 1.0f, 4.0f, 1.0f, 1.0f);
    EXPECT_EQ(sink.count(), 1);
    EXPECT_FLOAT_EQ(h.get_value(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(h.get_value(2.0f), 1.0f);
    EXPECT_FLOAT_EQ(h.get_value(3.0f), 4.0f);
    EXPECT_FALSE(std::isnan(h.get_value(2.0f)));
}

}  // namespace
