/*
 * Checks a tabulated inverse of the normal cumulative distribution against scipy's quantiles, and
 * its answers for bad sizes and probabilities. A table is built with a number of entries, and
 * inq_x then returns the entry nearest to the given probability. Out-of-range input is expected to
 * warn and still return a value.
 */
#include "HLXVisionLib/Models/VGaussInvCumTable.h"

#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HLXVisionLib;
using visiontest::Messages;

TEST(VGaussInvCumTableTest, EntriesMatchScipyQuantiles)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VGaussInvCumTable table(1001);
    ASSERT_EQ(table.inq_no_entries(), 1001);
    // The probabilities run from 0.001 to 0.999 and leave out 0 and 1, where the exact quantile is
    // infinite. With 1001 entries the spacing is 0.001, so each falls on an entry, and the 0.0004
    // added below stays under half a step.
    VArray p(1, 999);
    for (unsigned int i = 0; i < 999; ++i)
        p.inq_data_ptr()[i] = (i + 1) / 1000.0;
    const arraytest::NumpyResult ref = arraytest::numpy_run("from scipy.stats import norm\nout(norm.ppf(A[0]))\n", {p});
    ASSERT_TRUE(ref.ok) << ref.error;
    for (unsigned int i = 0; i < 999; ++i) {
        EXPECT_NEAR(table.inq_x(p.inq_data_ptr()[i]), ref.rows[0][i], 0.001) << p.inq_data_ptr()[i];
        // A probability between two entries takes the nearer one.
        EXPECT_EQ(table.inq_x(p.inq_data_ptr()[i] + 0.0004), table.inq_x(p.inq_data_ptr()[i]));
    }
    const VGaussInvCumTable three(3);
    EXPECT_GE(three.inq_x(0.5), 0.0);
    EXPECT_LT(three.inq_x(0.5), 0.001);
    EXPECT_EQ(three.inq_x(0.5), three.inq_table().inq_data_ptr()[1]);
}

TEST(VGaussInvCumTableTest, TooFewEntriesAndProbabilitiesOutsideTheRange)
{
    for (int n : {1, 0, -5}) {
        Messages m;
        const VGaussInvCumTable t(n);
        EXPECT_EQ(t.inq_no_entries(), 0);
        EXPECT_TRUE(t.inq_table().inq_is_empty());
        EXPECT_EQ(m.count(), 1u);
        EXPECT_EQ(t.inq_x(0.3), 0.0);
        EXPECT_EQ(t.inq_x(7.0), 0.0);
    }
    const VGaussInvCumTable t(11);
    for (const auto& c : {std::make_pair(-0.5, 0.0), std::make_pair(3.0, 1.0)}) {
        Messages m;
        EXPECT_EQ(t.inq_x(c.first), t.inq_x(c.second));
        ASSERT_EQ(m.count(), 1u);
        const std::string w = m.texts()[0];
        EXPECT_EQ(w.rfind("VGaussInvCumTable::inq_x -- ", 0), 0u) << w;
        // The suffix is 12 characters long, counting the newline.
        EXPECT_EQ(w.substr(w.size() - 12), "-- clipping\n") << w;
    }
    Messages m;
    EXPECT_EQ(t.inq_x(std::nan("")), 0.0);
    EXPECT_TRUE(m.has("VGaussInvCumTable::inq_x -- probability is not a number\n"));
}
