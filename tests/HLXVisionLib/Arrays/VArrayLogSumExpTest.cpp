/*
 * Checks three groups of VArray queries: log-sum-exp with its normalised form, histograms, and
 * distinct values with integer labels. Hand-worked cases come first, followed by seeded random
 * arrays whose results are compared with numpy or scipy through numpy_run, which hands the input
 * arrays to the script as A and returns what out() printed as r.rows in argument order. The random
 * inputs are drawn right after VSRand, so moving a draw changes the data under test.
 */
#include "HLXVisionLib/Arrays/VArray.h"
#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace HLXVisionLib;
using arraytest::make;
using arraytest::shape;
using arraytest::values;

TEST(VArrayLogSumExp, EdgeValues)
{
    // exp(1000) overflows a double, so the largest entry has to be factored out first: 1000 +
    // log(1 + 1) = 1000.693.
    EXPECT_NEAR(make(1, 2, {1000, 1000}).inq_exp_sum_log_sum(), 1000 + std::log(2.0), 1e-12);
    // A sum over nothing is 0, and its logarithm is minus infinity.
    EXPECT_EQ(VArray().inq_exp_sum_log_sum(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(values(make(2, 1, {0, 0}).inq_exp_sum_norm_col()), (std::vector<double>{0.5, 0.5}));
    // Exact equality holds because exp(-1000) underflows to 0, leaving 1/1 and 0/1.
    EXPECT_EQ(values(make(2, 1, {1000, 0}).inq_exp_sum_norm_col()), (std::vector<double>{1, 0}));
    // Values are listed row by row, so the columns are {0, 0} and {1, 1} and the result is a
    // single row.
    const VArray c = make(2, 2, {0, 1, 0, 1}).inq_exp_sum_log_col();
    EXPECT_EQ(c.inq_no_rows(), 1u);
    EXPECT_NEAR(c.inq_data_ptr()[0], std::log(2.0), 1e-15);
    EXPECT_NEAR(c.inq_data_ptr()[1], 1 + std::log(2.0), 1e-15);
    const VArray m = make(2, 3, {1, 2, 3, 1000, 1001, 999});
    // The argument names the dimension that is kept: 0 gives one value per row (2 by 1), 1 gives
    // one per column (1 by 3). inq_mean counts the other way, its argument being the dimension
    // averaged away.
    const VArray rows = m.inq_exp_sum_log(0), cols = m.inq_exp_sum_log(1);
    EXPECT_EQ(shape(rows), shape(VArray::zeros_array(2, 1)));
    EXPECT_EQ(shape(cols), shape(VArray::zeros_array(1, 3)));
    EXPECT_NEAR(rows.inq_data_ptr()[1], make(1, 3, {1000, 1001, 999}).inq_exp_sum_log_sum(), 1e-12);
    // Column 0 holds 1 and 1000. The smaller entry adds exp(-999), which vanishes next to 1.
    EXPECT_NEAR(cols.inq_data_ptr()[0], 1000, 1e-12);
    EXPECT_EQ(values(m.inq_exp_sum_log(2)), values(m));  // no such dimension: a copy
    VArray n = m;
    n.exp_sum_log_col();
    EXPECT_EQ(values(n), values(m.inq_exp_sum_log_col()));
    visiontest::Messages w;
    EXPECT_TRUE(make(1, 1, {}, 2).inq_exp_sum_log_col().inq_is_empty());
    EXPECT_TRUE(w.has("VArray::inq_exp_sum_log_col -- must work with 2D array\n"));
    EXPECT_TRUE(make(1, 1, {}, 2).inq_exp_sum_norm_col().inq_is_empty());
    EXPECT_TRUE(w.has("VArray::inq_exp_sum_norm_col -- must work with 2D array\n"));
}

TEST(VArrayLogSumExp, AgreesWithScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(19);
    // The factor 30 spreads the exponents widely, so a few large entries dominate each sum.
    const VArray a = VArray::randn_array(7, 5) * 30.0;
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
from scipy.special import logsumexp, softmax
a = A[0]
out(logsumexp(a), logsumexp(a, axis=1), logsumexp(a, axis=0), softmax(a, axis=0))
)",
                                                          {a});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_NEAR(a.inq_exp_sum_log_sum(), r.rows[0][0], 1e-12);
    // Dimension 0 here pairs with scipy's axis=1, and the column form with axis=0.
    const std::vector<double> rows = values(a.inq_exp_sum_log(0)), cols = values(a.inq_exp_sum_log_col());
    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_NEAR(rows[i], r.rows[1][i], 1e-12);
    // Both routes to the column result, the named method and dimension 1, must match the same
    // reference row.
    for (size_t i = 0; i < cols.size(); ++i) {
        EXPECT_NEAR(cols[i], r.rows[2][i], 1e-12);
        EXPECT_NEAR(values(a.inq_exp_sum_log(1))[i], r.rows[2][i], 1e-12);
    }
    const std::vector<double> soft = values(a.inq_exp_sum_norm_col());
    for (size_t i = 0; i < soft.size(); ++i)
        EXPECT_NEAR(soft[i], r.rows[3][i], 1e-14);
}

TEST(VArrayHistogram, IntegerAndCentreBins)
{
    // The limits 3 and 0 give four bins, for 0 to 3. -2 is clamped into the first, 0.5 and 1.49
    // both round to 1, and 7 is clamped into the last.
    EXPECT_EQ(values(make(1, 4, {-2, 0.5, 1.49, 7}).inq_histogram_int(3, 0)), (std::vector<double>{1, 2, 0, 1}));
    EXPECT_EQ(make(1, 4, {}).inq_histogram_int(3, 0).inq_no_cols(), 1u);
    // Counts follow the sorted centres 0 and 10, not the order given. The border is the midpoint
    // 5, and a value on it goes to the upper bin, so 4 counts low while 5 and 6 count high.
    EXPECT_EQ(values(make(1, 3, {4, 5, 6}).inq_histogram(make(1, 2, {10, 0}))), (std::vector<double>{1, 2}));
    visiontest::Messages m;
    EXPECT_TRUE(make(1, 3, {4, 5, 6}).inq_histogram(make(1, 3, {0, 1, 1})).inq_is_empty());
    EXPECT_TRUE(m.has("Array::inq_histogram -- bin centers must all be unique\n"));
    EXPECT_TRUE(make(1, 3, {4, 5, 6}).inq_histogram(make(1, 1, {0})).inq_is_empty());
    EXPECT_TRUE(make(1, 3, {4, 5, 6}).inq_histogram(make(2, 2, {0, 1, 2, 3})).inq_is_empty());
    EXPECT_TRUE(m.has("VArray::inq_histogram -- bin centers must be vector with at least two elements"));
    // The distance between these two limits does not fit in an int; the expected answer is an
    // empty array.
    EXPECT_TRUE(make(1, 1, {0}).inq_histogram_int(std::numeric_limits<int>::min(), std::numeric_limits<int>::max())
                    .inq_is_empty());
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(41);
    const VArray x = VArray::randn_array(1, 500) * 3.0;
    // The centres are deliberately out of order. Sorted they are -4, -1, 0, 2, 3, 5, with borders
    // at -2.5, -0.5, 1, 2.5 and 4. In the script, right=False puts a border value in the upper
    // bin, and minlength keeps empty bins at the end.
    const VArray centres = make(1, 6, {2, -4, 0, 5, -1, 3});
    const arraytest::NumpyResult r = arraytest::numpy_run(R"(
c = np.sort(A[1].ravel()); e = (c[:-1] + c[1:]) / 2
out(np.bincount(np.digitize(A[0].ravel(), e, right=False), minlength=len(c)))
)",
                                                          {x, centres});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(values(x.inq_histogram(centres)), r.rows[0]);
}

TEST(VArrayUnique, DistinctValuesAndLabels)
{
    EXPECT_EQ(values(make(1, 4, {3, 1, 3, 2}).inq_unique()), (std::vector<double>{1, 2, 3}));
    EXPECT_EQ(make(1, 4, {3, 1, 3, 2}).inq_unique().inq_no_rows(), 1u);
    EXPECT_TRUE(VArray().inq_unique().inq_is_empty());
    // A label is the value's position among the sorted distinct values: 10 becomes 0 and 30
    // becomes 1.
    EXPECT_EQ(values(make(1, 3, {10, 30, 10}).inq_unique_to_integers()), (std::vector<double>{0, 1, 0}));
    VArray u = make(3, 1, {10, 30, 10});
    u.unique_to_integers();
    EXPECT_EQ(values(u), (std::vector<double>{0, 1, 0}));
    // Labelling in place keeps the column shape, whereas inq_unique above returns a row.
    EXPECT_EQ(u.inq_no_rows(), 3u);
    // Negative and huge values label without a table.
    EXPECT_EQ(values(make(1, 4, {-5, 1e12, -5, 0}).inq_unique_to_integers()), (std::vector<double>{0, 2, 0, 1}));
    const double nan_v = std::nan("");
    // NaN sorts after the numbers, so 1, 2 and NaN get the labels 0, 1 and 2.
    const std::vector<double> n = values(make(1, 3, {nan_v, 2, 1}).inq_unique_to_integers());
    EXPECT_EQ(n, (std::vector<double>{2, 1, 0}));
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(43);
    // Flooring leaves at most the 21 whole numbers from 0 to 20 for 120 elements, so repeats are
    // certain.
    VArray x = (VArray::rand_array(4, 30) * 20.0).inq_floor();
    const arraytest::NumpyResult r =
        arraytest::numpy_run("u, inv = np.unique(A[0], return_inverse=True)\nout(u, inv)", {x});
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(values(x.inq_unique()), r.rows[0]);
    EXPECT_EQ(values(x.inq_unique_to_integers()), r.rows[1]);
}
