/*
 * Covers the Dirichlet parameters: setting them from an array, by index or uniformly, and reading
 * them back with their sum. The category count bounds each index, and out-of-range access gives a
 * warning and -1 or false, without altering the sum.
 */
#include "HLXVisionLib/Models/VProbModelDir.h"

#include "tests/HLXVisionLib/VisionTestSupport.h"

#include <gtest/gtest.h>

using namespace HLXVisionLib;
using visiontest::Messages;

TEST(VProbModelDirTest, ParametersByIndexWithinTheCategories)
{
    VProbModelDir d;
    EXPECT_EQ(d.inq_no_categories(), 0u);
    {
        Messages m;
        EXPECT_EQ(d.inq(0), -1.0);
        EXPECT_TRUE(m.has("VProbModelDir::inq - index exceeds number of categories"));
    }

    VArray alpha(3, 1);
    alpha.inq_data_ptr()[0] = 0.5;
    alpha.inq_data_ptr()[1] = 2.0;
    alpha.inq_data_ptr()[2] = 4.0;
    ASSERT_TRUE(d.set(alpha));
    EXPECT_EQ(d.inq_no_categories(), 3u);
    EXPECT_EQ(d.inq(1), 2.0);
    EXPECT_EQ(d.inq_sum(), 6.5);
    // Replaces the 4.0, and the sum must follow: 0.5 + 2.0 + 1.5 = 4.0.
    EXPECT_TRUE(d.set(2, 1.5));
    EXPECT_EQ(d.inq(2), 1.5);
    EXPECT_EQ(d.inq_sum(), 4.0);

    Messages m;
    EXPECT_FALSE(d.set(3, 9.0));
    EXPECT_TRUE(m.has("VProbModelDir::set - index exceeds number of categories"));
    EXPECT_EQ(d.inq(3), -1.0);
    EXPECT_EQ(d.inq_sum(), 4.0);

    // K counts rows: a row of three holds three values but one category.
    VProbModelDir row;
    row.set(alpha.inq_transpose());
    EXPECT_EQ(row.inq_no_categories(), 1u);
    EXPECT_EQ(row.inq(0), 0.5);
    // The array does hold a second value, 2.0, but the bound is the category count of one.
    EXPECT_EQ(row.inq(1), -1.0);

    ASSERT_TRUE(d.set_uniform(5, 0.25));
    EXPECT_EQ(d.inq_no_categories(), 5u);
    EXPECT_EQ(d.inq(4), 0.25);
    EXPECT_EQ(d.inq_sum(), 1.25);
    // Zero categories is accepted, and the sum must drop to 0 rather than keep the earlier 1.25.
    ASSERT_TRUE(d.set_uniform(0, 1.0));
    EXPECT_EQ(d.inq_sum(), 0.0);
}
