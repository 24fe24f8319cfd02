/*
 * Checks the gamma model's parameter guard, its log density and its sampler, the last two against
 * scipy through a Python script. Arrays given to numpy_run appear in the script as A, and what the
 * script passes to out comes back in ref.rows in the same order, so the parameter lists in C++ and
 * in the script must stay in step. Where a refusal is expected, a Messages object is held so that
 * the reported text can be looked up.
 */
#include "HLXVisionLib/Models/VProbModelGamma.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HLXVisionLib;
using visiontest::Messages;

TEST(VProbModelGammaTest, SetRefusesParametersNotAboveZero)
{
    Messages m;
    VProbModelGamma g;
    EXPECT_TRUE(g.set(2, 3));
    EXPECT_TRUE(g.inq_is_set());
    EXPECT_FALSE(g.set(0, 3));
    EXPECT_FALSE(g.set(2, -1));
    // NaN <= 0 is false, so a plain comparison would let this one through.
    EXPECT_FALSE(g.set(std::nan(""), 1));
    EXPECT_TRUE(m.has("VProbModelGamma::set shape or scale parameters <= 0"));
    // The refused calls above leave the accepted pair in place.
    EXPECT_EQ(g.inq_shape(), 2.0);
    EXPECT_EQ(g.inq_scale(), 3.0);
    // The constructor has no earlier pair to keep, so it falls back to 1 and 1 and stays unset.
    const VProbModelGamma bad(-1, 2);
    EXPECT_FALSE(bad.inq_is_set());
    EXPECT_EQ(bad.inq_shape(), 1.0);
    EXPECT_EQ(bad.inq_scale(), 1.0);
}

TEST(VProbModelGammaTest, LogDensityMatchesScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VArray x = arraytest::make(1, 7, {0.01, 0.3, 1, 2.5, 7, 20, 55});
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import gamma
x = A[0].ravel()
for k, t in [(0.5, 2.0), (1, 1), (2.5, 0.7), (9, 3)]:
    out(gamma.logpdf(x, k, scale=t))
)",
                                                            {x});
    ASSERT_TRUE(ref.ok) << ref.error;
    const double params[4][2] = {{0.5, 2.0}, {1, 1}, {2.5, 0.7}, {9, 3}};
    for (int k = 0; k < 4; ++k) {
        const VProbModelGamma g(params[k][0], params[k][1]);
        const VArray lp = g.inq_log_prob(x);
        ASSERT_EQ(lp.inq_no_elements(), 7u);
        double total = 0;
        for (unsigned int i = 0; i < 7; ++i) {
            EXPECT_NEAR(lp.inq_data_ptr()[i], ref.rows[k][i], 1e-9);
            EXPECT_NEAR(g.inq_log_prob(x.inq_data_ptr()[i]), ref.rows[k][i], 1e-9);
            EXPECT_NEAR(g.inq_prob(x.inq_data_ptr()[i]), std::exp(ref.rows[k][i]), 1e-9);
            total += ref.rows[k][i];
        }
        // Seven terms, each allowed 1e-9, may drift by 7e-9 together, hence the wider bound.
        EXPECT_NEAR(g.inq_total_log_prob(x), total, 1e-8);
    }
    Messages m;
    EXPECT_TRUE(VProbModelGamma(2, 2).inq_log_prob(arraytest::make(2, 2, {1, 2, 3, 4})).inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelGamma:inq_log_prob - requires vector of univariate values\n"));
}

TEST(VProbModelGammaTest, SeededSamplesPassKolmogorovSmirnov)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const double shapes[4] = {0.5, 1, 2.5, 9};
    std::vector<VArray> samples;
    VSRand(2027);
    for (double k : shapes) {
        const VProbModelGamma g(k, 1.5);
        VArray s(1, 3000);
        for (unsigned int i = 0; i < 3000; ++i)
            s.inq_data_ptr()[i] = g.inq_sample();
        samples.push_back(s);
    }
    // The second p-value is for a shape 1.2 times too large, for example 3 against samples drawn
    // with 2.5.
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import kstest
for s, k in zip(A, [0.5, 1, 2.5, 9]):
    out([kstest(s.ravel(), 'gamma', args=(k, 0, 1.5)).pvalue, kstest(s.ravel(), 'gamma', args=(k * 1.2, 0, 1.5)).pvalue])
)",
                                                            samples);
    ASSERT_TRUE(ref.ok) << ref.error;
    for (int k = 0; k < 4; ++k) {
        EXPECT_GT(ref.rows[k][0], 0.001) << shapes[k];
        // The test tells a wrong shape apart.
        EXPECT_LT(ref.rows[k][1], 0.001) << shapes[k];
    }
}
