/*
 * Checks the univariate Gaussian: densities, the three kinds of fit, the distribution function and
 * its inverses, sampling, and storage as a file record and as XML. Reference values come from
 * scipy: numpy_run hands its arrays to the script as A, and each argument of out comes back as one
 * row of ref.rows. The model's second parameter is a variance while scipy takes a standard
 * deviation, so the scripts pass the square root. Refused input is checked from two sides, by the
 * reported message and by the model keeping its former values.
 */
#include "HLXVisionLib/Models/VProbModelGauss.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/InputOutput/VXmlDoc.h"
#include "HLXVisionLib/InputOutput/VXmlNode.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace HLXVisionLib;
using visiontest::Messages;

namespace {

// One row of n values, the shape that the maximum-likelihood, MAP and Bayesian fits below all
// accept.
VArray row(const std::vector<double>& v)
{
    return arraytest::make(1, static_cast<unsigned int>(v.size()), v);
}

// One column of n values; fit_ml takes it as n samples, while fit_map and fit_bayes refuse it when
// n is above one.
VArray column(const std::vector<double>& v)
{
    return arraytest::make(static_cast<unsigned int>(v.size()), 1, v);
}

// Both ends are included, so n must be at least 2 for the division by n - 1. The product is formed
// in double before dividing: linspace(-7, 9, 33) steps by exactly 0.5.
VArray linspace(double a, double b, unsigned int n)
{
    VArray out(1, n);
    for (unsigned int i = 0; i < n; ++i)
        out.inq_data_ptr()[i] = a + (b - a) * i / (n - 1);
    return out;
}

}  // namespace

TEST(VProbModelGaussTest, SecondParameterIsTheVarianceAndFitsDivideByN)
{
    const VProbModelGauss g(3, 4);
    // At the mean the density is 1 / sqrt(2 pi variance). With variance 4 that is 1 / sqrt(8 pi);
    // a 4 read as standard deviation would give 1 / sqrt(32 pi).
    EXPECT_NEAR(g.inq_prob(3), 1.0 / std::sqrt(8.0 * M_PI), 1e-15);
    EXPECT_EQ(g.inq_log_prob(1.5), g.inq_log_prob_main(1.5));

    for (const VArray& data : {row({1, 2, 3, 4}), column({1, 2, 3, 4})}) {
        VProbModelGauss f;
        const double total = f.fit_ml(data);
        EXPECT_DOUBLE_EQ(f.inq_mean(), 2.5);
        // The squared deviations from 2.5 add up to 5; divided by n = 4 they give 1.25, where n -
        // 1 would give 1.667.
        EXPECT_DOUBLE_EQ(f.inq_variance(), 1.25);
        EXPECT_EQ(f.inq_fit_type(), VProbModelGauss::FIT_ML);
        // The fit returns the log likelihood of its data under the parameters it has just set.
        EXPECT_DOUBLE_EQ(total, f.inq_total_log_prob(data));
        const VArray lp = f.inq_log_prob(data);
        // The result is a row even when the data came as a column.
        EXPECT_EQ(lp.inq_no_rows(), 1u);
        EXPECT_EQ(lp.inq_no_cols(), 4u);
    }
}

TEST(VProbModelGaussTest, DensitiesMatchScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VArray x = linspace(-7, 9, 33);
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import norm
x = A[0].ravel()
out(norm.logpdf(x, -1.5, np.sqrt(2.25)), norm.pdf(x), [norm.logpdf(x, -1.5, 1.5).sum()])
)",
                                                            {x});
    ASSERT_TRUE(ref.ok) << ref.error;
    const VProbModelGauss g(-1.5, 2.25);
    const VArray lp = g.inq_log_prob(x);
    for (unsigned int i = 0; i < 33; ++i) {
        EXPECT_NEAR(lp.inq_data_ptr()[i], ref.rows[0][i], 1e-12);
        // The static gauss takes no parameters and is the standard normal density, hence
        // norm.pdf(x) without location or scale.
        EXPECT_NEAR(VProbModelGauss::gauss(x.inq_data_ptr()[i]), ref.rows[1][i], 1e-16);
    }
    EXPECT_NEAR(g.inq_total_log_prob(x), ref.rows[2][0], 1e-10);
}

TEST(VProbModelGaussTest, MapAndBayesianFits)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // The default prior (1, 1, 1, 0) on the single value 2.
    VProbModelGauss g;
    const VProbModelNormInvGam unit;
    g.fit_map(row({2}), unit);
    // The posterior mean is (gamma delta + sum) / (gamma + n) = (0 + 2) / 2 = 1. The posterior
    // alpha is 1.5 and beta 2, and the joint mode puts the variance at beta / (alpha + 3/2) = 2/3.
    EXPECT_DOUBLE_EQ(g.inq_mean(), 1.0);
    EXPECT_DOUBLE_EQ(g.inq_variance(), 2.0 / 3.0);
    EXPECT_EQ(g.inq_fit_type(), VProbModelGauss::FIT_MAP);

    // A column of more than one element is refused, a row accepted.
    {
        Messages m;
        VProbModelGauss h(7, 3);
        // A refused fit returns 0, which could also be a real log likelihood, so the message is
        // what tells the two apart.
        EXPECT_EQ(h.fit_map(column({1, 2, 3}), unit), 0.0);
        EXPECT_TRUE(m.has("VProbModelGauss:fit_map - number of dimensions must be one"));
        EXPECT_EQ(h.fit_bayes(column({1, 2, 3}), unit), 0.0);
        EXPECT_TRUE(m.has("VProbModelGauss:fit_bayes - number of dimensions must be one"));
        EXPECT_EQ(h.inq_mean(), 7.0);
        EXPECT_EQ(h.inq_variance(), 3.0);
    }

    // Bayesian updating: the conjugate posterior and its predictive density,
    // a Student t with 2 alpha degrees of freedom, location delta and scale
    // sqrt(beta (gamma + 1) / (alpha gamma)).
    const VArray x = row({0.3, -1.2, 2.5, 0.7, 1.1});
    // The arguments are alpha, beta, gamma, delta, in the order the script unpacks. With five
    // values alpha becomes 2 + 2.5 = 4.5, gamma 5.5 and delta (0.2 + 3.4) / 5.5, about 0.655.
    const VProbModelNormInvGam prior(2.0, 1.5, 0.5, 0.4);
    VProbModelGauss b(9, 16);
    const double total = b.fit_bayes(x, prior);
    // The Bayesian fit fills the posterior and leaves mean and variance as they were, so the total
    // it returns is the likelihood under the old 9 and 16, not under the posterior.
    EXPECT_EQ(b.inq_mean(), 9.0);
    EXPECT_EQ(b.inq_variance(), 16.0);
    EXPECT_EQ(b.inq_fit_type(), VProbModelGauss::FIT_BAYES);
    EXPECT_DOUBLE_EQ(total, VProbModelGauss(9, 16).inq_total_log_prob(x));
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import t, norm
x = A[0].ravel()
a, b, g, d = 2.0, 1.5, 0.5, 0.4
n = len(x)
a1 = a + n / 2
g1 = g + n
d1 = (g * d + x.sum()) / g1
b1 = b + 0.5 * ((x - x.mean()) ** 2).sum() + g * n * (x.mean() - d) ** 2 / (2 * g1)
q = np.array([-2.0, 0.0, 0.9, 3.5])
out([a1, b1, g1, d1], t.logpdf(q, 2 * a1, d1, np.sqrt(b1 * (g1 + 1) / (a1 * g1))))
)",
                                                            {x});
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_NEAR(b.inq_posterior().inq_alpha(), ref.rows[0][0], 1e-12);
    EXPECT_NEAR(b.inq_posterior().inq_beta(), ref.rows[0][1], 1e-12);
    EXPECT_NEAR(b.inq_posterior().inq_gamma(), ref.rows[0][2], 1e-12);
    EXPECT_NEAR(b.inq_posterior().inq_delta(), ref.rows[0][3], 1e-12);
    // These points must match q in the script, since results are compared by index.
    const double q[4] = {-2.0, 0.0, 0.9, 3.5};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(b.inq_log_prob_bayesian(q[i]), ref.rows[1][i], 1e-9) << q[i];
}

TEST(VProbModelGaussTest, RefusedDataLeaveTheModel)
{
    Messages m;
    VProbModelGauss g(1, 2);
    EXPECT_EQ(g.fit_ml(arraytest::make(2, 2, {1, 2, 3, 4})), 0.0);
    EXPECT_TRUE(m.has("VProbModelGauss:fit_ml - must be trained with vector\n"));
    EXPECT_EQ(g.fit_ml(VArray()), 0.0);
    // An array of no rows and one column passes as a vector but holds no data, so it ends in the
    // same refusal as the default array.
    EXPECT_EQ(g.fit_ml(VArray(0u, 1u)), 0.0);
    EXPECT_TRUE(m.has("VProbModelGauss:fit_ml - no data to train with\n"));
    EXPECT_EQ(g.inq_mean(), 1.0);
    EXPECT_EQ(g.inq_variance(), 2.0);
    EXPECT_TRUE(g.inq_log_prob(arraytest::make(2, 2, {1, 2, 3, 4})).inq_is_empty());
    EXPECT_TRUE(m.has("VProbModelGauss:inq_log_prob - requires vector of univariate values\n"));
    // For a matrix the total is 0 while the element-wise form returns an empty array.
    EXPECT_EQ(g.inq_total_log_prob(arraytest::make(2, 2, {1, 2, 3, 4})), 0.0);
}

// Cody's distribution function: within 1e-15 of scipy's on [-38, 9], and
// within 1e-13 relative wherever it is not cut to 0.
TEST(VProbModelGaussTest, CumGaussMatchesScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // 4701 points over a span of 47 give a step of 0.01.
    VArray x = linspace(-38, 9, 4701);
    // The range ends on both sides.
    for (double e : {0.66291, 0.66292, 5.656854248, 5.656854249, 1e-17, 2.3e-16})
        for (double s : {-1.0, 1.0})
            x.concat_right(arraytest::make(1, 1, {s * e}));
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import norm
x = A[0].ravel()
out(norm.cdf(x))
)",
                                                            {x});
    ASSERT_TRUE(ref.ok) << ref.error;
    double worst_rel = 0.0;
    for (unsigned int i = 0; i < x.inq_no_elements(); ++i) {
        const double v = VProbModelGauss::cum_gauss(x.inq_data_ptr()[i]), r = ref.rows[0][i];
        EXPECT_NEAR(v, r, 1e-15) << x.inq_data_ptr()[i];
        // A result cut to 0 has a relative error of 1 whatever the true value, so it is kept out
        // of worst_rel and the reference must instead lie below the double epsilon.
        if (v == 0.0)
            EXPECT_LT(r, 2.220446049250313e-16) << x.inq_data_ptr()[i];
        else
            worst_rel = std::max(worst_rel, std::fabs(v - r) / r);
    }
    EXPECT_LT(worst_rel, 1e-13);
    EXPECT_EQ(VProbModelGauss::cum_gauss(0), 0.5);
    EXPECT_EQ(VProbModelGauss::cum_gauss(-40), 0.0);
}

TEST(VProbModelGaussTest, SecondCumGaussWithinItsError)
{
    // The 7.5e-8 below is an absolute bound. In the far tail it is far larger than the value
    // itself, about 1e-19 at -9, so this test says nothing about relative accuracy there.
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VArray x = linspace(-9, 9, 3601);
    const arraytest::NumpyResult ref = arraytest::numpy_run("from scipy.stats import norm\nout(norm.cdf(A[0]))\n", {x});
    ASSERT_TRUE(ref.ok) << ref.error;
    for (unsigned int i = 0; i < x.inq_no_elements(); ++i)
        EXPECT_NEAR(VProbModelGauss::cum_gauss2(x.inq_data_ptr()[i]), ref.rows[0][i], 7.5e-8);
    EXPECT_NEAR(VProbModelGauss::cum_gauss2(0), 0.5, 1e-9);
}

// Acklam's quantile: 1.15e-9 relative outside the stretch between the two
// break points (and its mirror), where the central ratio runs past its own
// range; there the error reaches 0.77% relative near the lower break point.
TEST(VProbModelGaussTest, GaussInvMatchesScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VArray p;
    // Steps through the exponent, so that the lower tail is covered evenly from 1e-300 up to the
    // lower break point.
    for (double e = -300; e <= std::log10(0.002425); e += 0.05)
        p.concat_right(arraytest::make(1, 1, {std::pow(10.0, e)}));
    p.concat_right(linspace(0.02425, 0.97575, 1001));
    // The order of the appends matters: points before this index are held to the tight bound,
    // those added afterwards count towards worst_inside.
    const unsigned int outside = p.inq_no_elements();
    p.concat_right(linspace(0.002425, 0.02425, 501));
    const unsigned int n = p.inq_no_elements();
    VArray both = p;
    // The second half is 1 - p in the same order, so element i + n mirrors element i and the split
    // at outside holds for both halves.
    both.concat_right(p * -1.0 + 1.0);
    const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
from scipy.stats import norm
p = A[0].ravel()
n = len(p) // 2
out(norm.ppf(p[:n]), norm.ppf(p[n:]))
)",
                                                            {both});
    ASSERT_TRUE(ref.ok) << ref.error;
    double worst_inside = 0.0;
    for (unsigned int i = 0; i < n; ++i) {
        for (int side = 0; side < 2; ++side) {
            const double pi = both.inq_data_ptr()[i + side * n];
            // 1 - p rounded to 1 has no finite quantile.
            if (pi == 1.0)
                continue;
            const double v = VProbModelGauss::gauss_inv(pi);
            const double r = ref.rows[side][i];
            // The quantile of 0.5 is 0 and cannot be divided by, so it gets an absolute check.
            if (r == 0.0) {
                EXPECT_NEAR(v, 0.0, 1e-15);
                continue;
            }
            const double rel = std::fabs(v - r) / std::fabs(r);
            if (i < outside)
                EXPECT_LT(rel, 1.15e-9) << pi;
            else
                worst_inside = std::max(worst_inside, rel);
        }
    }
    std::printf("gauss_inv: largest relative error between the break points %.3g\n", worst_inside);
    EXPECT_LT(worst_inside, 1e-2);
    // The lower bound pins the known loss of accuracy: if the central ratio stopped being used on
    // this stretch, the test would fail and the expectation would need revisiting.
    EXPECT_GT(worst_inside, 1.15e-9);

    // The ends give finite values: 0 and -1 return the quantile of the lower break point, and 1
    // that of its mirror, 1 - 0.002425 = 0.997575.
    EXPECT_EQ(VProbModelGauss::gauss_inv(0.0), VProbModelGauss::gauss_inv(-1.0));
    EXPECT_EQ(VProbModelGauss::gauss_inv(0.0), VProbModelGauss::gauss_inv(0.002425));
    EXPECT_EQ(VProbModelGauss::gauss_inv(1.0), VProbModelGauss::gauss_inv(0.997575));
    EXPECT_EQ(VProbModelGauss::gauss_inv(0.5), 0.0);
    Messages m;
    // NaN returns 0, the same as a probability of 0.5; the message marks the difference.
    EXPECT_EQ(VProbModelGauss::gauss_inv(std::nan("")), 0.0);
    EXPECT_TRUE(m.has("VProbModelGauss::gauss_inv -- probability is not a number\n"));
}

TEST(VProbModelGaussTest, BisectionQuantileWithinItsTolerance)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    // The ends stay 1e-6 away from 0 and 1, where the true quantile is infinite.
    const VArray p = linspace(1e-6, 1 - 1e-6, 301);
    const arraytest::NumpyResult ref = arraytest::numpy_run("from scipy.stats import norm\nout(norm.ppf(A[0]))\n", {p});
    ASSERT_TRUE(ref.ok) << ref.error;
    for (unsigned int i = 0; i < p.inq_no_elements(); ++i)
        EXPECT_NEAR(VProbModelGauss::cum_gauss_inv(p.inq_data_ptr()[i]), ref.rows[0][i], 0.001);
}

TEST(VProbModelGaussTest, SeededSamplesPassKolmogorovSmirnov)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(41);
    const VProbModelGauss g(2.0, 9.0);
    VArray s(1, 4000);
    for (unsigned int i = 0; i < 4000; ++i)
        s.inq_data_ptr()[i] = g.inq_sample();
    // The variance 9 becomes a scale of 3 for scipy. The fixed seed keeps the p-value the same
    // from run to run.
    const arraytest::NumpyResult ref =
        arraytest::numpy_run("from scipy.stats import kstest\nout([kstest(A[0].ravel(), 'norm', args=(2, 3)).pvalue])\n",
                             {s});
    ASSERT_TRUE(ref.ok) << ref.error;
    EXPECT_GT(ref.rows[0][0], 0.001);
}

TEST(VProbModelGaussTest, FileRecordAndXmlProperty)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const VString path = VString((dir.path() + "/g.bin").toUtf8().constData());
    {
        VFile f(path, VFile::WRITE);
        // The negative variance is written and read back unchanged: the record stores the two
        // numbers without judging them.
        EXPECT_TRUE(f.write(VProbModelGauss(1.5, -2)));
    }
    // The record is 16 bytes with no header: mean, then variance, as little-endian doubles. 1.5
    // ends in f8 3f and -2 in c0.
    EXPECT_EQ(visiontest::file_bytes(path.to_std_string()),
              visiontest::bytes({0, 0, 0, 0, 0, 0, 0xf8, 0x3f, 0, 0, 0, 0, 0, 0, 0, 0xc0}));
    {
        VFile f(path, VFile::READ);
        VProbModelGauss g;
        EXPECT_TRUE(f.read(&g));
        EXPECT_EQ(g.inq_mean(), 1.5);
        EXPECT_EQ(g.inq_variance(), -2.0);
        // The 16 bytes hold no fit type; a model that has been read reports FIT_ML.
        EXPECT_EQ(g.inq_fit_type(), VProbModelGauss::FIT_ML);
        // Nothing left: the next record fails and leaves the model.
        EXPECT_FALSE(f.read(&g));
        EXPECT_EQ(g.inq_mean(), 1.5);
    }
    // Nine bytes hold a whole mean of 1.5 but one byte of the variance. The read must not take
    // over the mean alone, so 4 and 5 have to survive.
    ASSERT_TRUE(visiontest::put_file_bytes(path.to_std_string(), visiontest::bytes({0, 0, 0, 0, 0, 0, 0xf8, 0x3f, 0})));
    {
        VFile f(path, VFile::READ);
        VProbModelGauss g(4, 5);
        EXPECT_FALSE(f.read(&g));
        EXPECT_EQ(g.inq_mean(), 4.0);
        EXPECT_EQ(g.inq_variance(), 5.0);
    }

    // The XML attribute standard_deviation holds the variance itself.
    const std::string xml_path = (dir.path() + "/g.xml").toStdString();
    {
        VXmlDoc doc;
        VXmlNode root(doc, "Root");
        EXPECT_TRUE(root.add_property("skin", VProbModelGauss(0.25, 4), doc));
        doc.set_root(root);
        doc.save(VString(xml_path));
    }
    const std::string text = visiontest::file_bytes(xml_path).toStdString();
    // The attributes carry six decimals, so 0.25 and 4 come back exactly, while a value with more
    // decimals would be rounded.
    EXPECT_NE(text.find("<skin mean=\"0.250000\" standard_deviation=\"4.000000\""), std::string::npos) << text;
    VXmlDoc loaded;
    loaded.load(VString(xml_path));
    VXmlNode root = loaded.inq_root();
    VProbModelGauss back;
    EXPECT_TRUE(root.inq_prop_val("skin", &back));
    EXPECT_EQ(back.inq_mean(), 0.25);
    EXPECT_EQ(back.inq_variance(), 4.0);
    Messages m;
    VProbModelGauss missing(3, 3);
    // A missing property returns false and leaves the caller's model alone.
    EXPECT_FALSE(root.inq_prop_val("hair", &missing));
    EXPECT_TRUE(m.has("VXmlNode::inq_prop_val -- Could not find hair in xml file\n"));
    EXPECT_EQ(missing.inq_variance(), 3.0);
}
