#include "Beautifier/FaceEditor/AutoColorBalance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(AutoColorBalance, RatiosFromTheTwoSliders)
{
    // G = 2^(a/4), F = 2^(b/4); ratios 1/(F G), F, G/F, worked by hand.
    struct Case
    {
        double a, b;
        double r, g, bl;
    };
    const Case cases[] = {
        {0, 0, 1, 1, 1},        {4, 0, 0.5, 1, 2},     {0, 4, 0.5, 2, 0.5},
        {-8, 4, 2, 2, 0.125},   {8, -8, 1, 0.25, 16},  {2, 0, 1 / std::sqrt(2.0), 1, std::sqrt(2.0)},
    };
    for (const Case& c : cases) {
        AutoColorBalance acb;
        acb.update(c.a, c.b);
        EXPECT_NEAR(acb.inq_value(0, 0), c.r, 1e-12) << c.a << " " << c.b;
        EXPECT_NEAR(acb.inq_value(1, 0), c.g, 1e-12) << c.a << " " << c.b;
        EXPECT_NEAR(acb.inq_value(2, 0), c.bl, 1e-12) << c.a << " " << c.b;
    }
}

TEST(AutoColorBalance, NeutralOutsideItsRange)
{
    AutoColorBalance acb;
    EXPECT_EQ(acb.inq_value(0, 0), 1.0) << "before any update";
    acb.update(4, 0);
    EXPECT_EQ(acb.inq_value(3, 0), 1.0);
    EXPECT_EQ(acb.inq_value(-1, 0), 1.0);
    EXPECT_EQ(acb.inq_value(0, 1), 1.0);
    acb.update(std::numeric_limits<double>::quiet_NaN(), 4);
    EXPECT_EQ(acb.inq_value(1, 0), 2.0) << "a counts as 0";
    EXPECT_EQ(acb.inq_value(2, 0), 0.5);
    acb.update(1e300, -1e300);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(acb.inq_value(i, 0)) && acb.inq_value(i, 0) >= 0) << i;
}

}  // namespace
