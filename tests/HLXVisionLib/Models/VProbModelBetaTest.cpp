/*
 * Checks the beta model against scipy in two ways: the log density and its normaliser at fixed
 * points, and the distribution of seeded samples. Each test packs its inputs into arrays, hands
 * them to a Python snippet that sees them as A, and compares the rows the snippet prints. The
 * parameter pairs stand in both the C++ and the Python text, so a change to one list needs the
 * same change in the other.
 */
#include "HLXVisionLib/Models/VProbModelBeta.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace HLXVisionLib;

TEST(VProbModelBetaTest, LogDensityMatchesScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VArray x = arraytest::make(1, 6, {0.001, 0.1, 0.35, 0.5, 0.9, 0.999});
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import beta
from scipy.special import gammaln
x = A[0].ravel()
for a, b in [(5, 0.5), (1, 1), (2.5, 7), (0.3, 0.8)]:
    out(beta.logpdf(x, a, b), [gammaln(a + b) - gammaln(a) - gammaln(b)])
)",
                                                            {x});
    ASSERT_TRUE(ref.ok) << ref.error;
    const double params[4][2] = {{5, 0.5}, {1, 1}, {2.5, 7}, {0.3, 0.8}};
    VProbModelBeta b;
    for (int k = 0; k < 4; ++k) {
        b.set_params(params[k][0], params[k][1]);
        // Each pass of the Python loop prints two rows, densities then normaliser, so pair k sits
        // at rows 2k and 2k + 1; for k = 2 these are 4 and 5.
        EXPECT_NEAR(b.inq_log_normaliser(), ref.rows[2 * k + 1][0], 1e-12);
        for (unsigned int i = 0; i < 6; ++i)
            EXPECT_NEAR(b.inq_log_prob(x.inq_data_ptr()[i]), ref.rows[2 * k][i], 1e-9);
        // A tolerance of 0.0 demands that the constructor and set_params lead to the identical
        // result.
        EXPECT_NEAR(VProbModelBeta(params[k][0], params[k][1]).inq_log_prob(0.42), b.inq_log_prob(0.42), 0.0);
    }
}

TEST(VProbModelBetaTest, SeededSamplesPassKolmogorovSmirnov)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // Seeded once for all three sample sets, so reordering the pairs changes every draw.
    VSRand(17);
    std::vector<VArray> samples;
    for (const auto& p : {std::make_pair(5.0, 0.5), std::make_pair(0.4, 0.6), std::make_pair(3.0, 3.0)}) {
        const VProbModelBeta b(p.first, p.second);
        VArray s(1, 3000);
        for (unsigned int i = 0; i < 3000; ++i)
            s.inq_data_ptr()[i] = b.inq_sample();
        samples.push_back(s);
    }
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import kstest
for s, p in zip(A, [(5, 0.5), (0.4, 0.6), (3, 3)]):
    out([kstest(s.ravel(), 'beta', args=p).pvalue])
)",
                                                            samples);
    ASSERT_TRUE(ref.ok) << ref.error;
    for (int k = 0; k < 3; ++k)
        EXPECT_GT(ref.rows[k][0], 0.001) << k;
}
