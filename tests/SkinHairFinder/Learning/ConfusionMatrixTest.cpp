// Confusion matrix: counts, row sums, accuracy, unknown classes left out,
// and its printed form.
#include "SkinHairFinder/Learning/ConfusionMatrix.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace SkinHair;

TEST(ConfusionMatrixCounts, RowsAccuracyAndPrintedForm)
{
    ConfusionMatrix m(3);
    m.accumulate({0, 0, 1, 2, 2, 2, -1, 3}, {0, 1, 1, 2, 0, 2, 2, 0});
    EXPECT_EQ(m.no_rows(), 3);
    EXPECT_EQ(m.inq_total(), 6);  // the pairs with class -1 and 3 are not counted
    EXPECT_EQ(m.row_sum(0), 2);
    EXPECT_EQ(m.row_sum(2), 3);
    EXPECT_EQ(m.inq_entry(2, 0), 1);
    EXPECT_EQ(m.inq_entry(0, 1), 1);
    EXPECT_DOUBLE_EQ(m.accuracy(), 4.0 / 6.0);
    std::ostringstream out;
    m.write(out);
    EXPECT_EQ(out.str(), "--- confusion matrix: (actual, predicted) ---\n\t1\t1\t0\n\t0\t1\t0\n\t1\t0\t2\n\n");
    m.accumulate({1}, {1, 2});  // the shorter list rules
    EXPECT_EQ(m.inq_entry(1, 1), 2);
    m.clear();
    EXPECT_EQ(m.inq_total(), 0);
    EXPECT_DOUBLE_EQ(m.accuracy(), 0.0);
    EXPECT_EQ(m.row_sum(5), 0);
    EXPECT_EQ(ConfusionMatrix(-2).no_rows(), 0);
}
