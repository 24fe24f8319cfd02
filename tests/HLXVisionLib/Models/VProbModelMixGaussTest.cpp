/*
 * Checks Gaussian mixtures from construction through densities, derivatives, mode search,
 * sampling, EM fitting, marginals and conditionals to the file record. Expected values come from
 * scipy and numpy scripts that receive the mixture as text, from OpenCV's EM, from central
 * differences, or from sums worked by hand. The tests mostly share the fixed mixture of
 * known_mixture and the random clusters of cluster_data. Random steps draw from one library
 * generator, so a test seeds it right before a draw or fit that has to be repeatable. Refused
 * input is checked through the returned value and the messages collected by a Messages object.
 */
#include "HLXVisionLib/Models/VProbModelMixGauss.h"

#include "HLXVisionLib/Base/VRandom.h"
#include "HLXVisionLib/InputOutput/VFile.h"
#include "HLXVisionLib/Models/VProbModelMixGaussOptimise.h"
#include "tests/HLXVisionLib/Arrays/ArrayTestSupport.h"
#include "tests/HLXVisionLib/Arrays/NumpyReference.h"
#include "tests/HLXVisionLib/VisionTestSupport.h"
#include "tests/TestSupport.h"

#include <opencv2/core.hpp>
#include <opencv2/ml.hpp>

#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <utility>
#include <string>
#include <vector>

using namespace HLXVisionLib;
using arraytest::make;
using visiontest::Messages;

namespace {

// The thread test pairs fits[i] with fits[i + 3], which relies on there being three kinds here.
const VGaussCovarType kinds[3] = {V_GAUSS_FULL, V_GAUSS_DIAGONAL, V_GAUSS_SPHERICAL};

// N samples of D dimensions from three correlated clusters, sample j from
// cluster j % 3, drawn from the library's generator after VSRand(seed).
VArray cluster_data(unsigned int D, unsigned int N, int seed)
{
    // Seeding here makes the data depend on D, N and seed alone, but it also resets the generator
    // that the fits use. A caller that needs a repeatable fit has to seed again after this call.
    VSRand(seed);
    VArray X(D, N);
    std::vector<double> z(D);
    for (unsigned int j = 0; j < N; ++j) {
        // Dealing the clusters out in turn keeps their sizes within one of each other: N = 10000
        // gives 3334, 3333 and 3333 samples. It also lets a test pick out one cluster by stepping
        // through the columns in threes.
        const unsigned int k = j % 3;
        for (unsigned int d = 0; d < D; ++d)
            z[d] = VRandNormal();
        for (unsigned int d = 0; d < D; ++d) {
            // The centre is 5 * ((k * (d + 1)) % 3). In three dimensions this puts cluster 0 at
            // (0, 0, 0), cluster 1 at (5, 10, 0) and cluster 2 at (10, 5, 0). The spread grows
            // with both k and d, from 0.5 for k = 0, d = 0 to 1.2 for k = 2, d = 1.
            double v = 5.0 * ((k * (d + 1)) % 3) + (0.5 + 0.3 * k + 0.1 * d) * z[d];
            // Mixing in the earlier normals is what correlates the dimensions. The factor is -0.3
            // for cluster 0, 0 for cluster 1 and +0.3 for cluster 2, so the middle cluster has
            // independent dimensions and the outer two lean opposite ways.
            for (unsigned int e = 0; e < d; ++e)
                v += 0.3 * (static_cast<double>(k) - 1.0) * z[e];
            *X.inq_data_ptr(d, j) = v;
        }
    }
    return X;
}

double max_abs_diff(const VArray& a, const std::vector<double>& b)
{
    // A size mismatch is recorded as a failure without stopping, so the loop below is also bounded
    // by the shorter of the two lengths.
    EXPECT_EQ(a.inq_no_elements(), b.size());
    double m = 0.0;
    for (size_t i = 0; i < b.size() && i < a.inq_no_elements(); ++i)
        m = std::max(m, std::fabs(a.inq_data_ptr()[i] - b[i]));
    return m;
}

// A three-component mixture of the kind over D = 3, with unequal weights.
VProbModelMixGauss known_mixture(VGaussCovarType kind)
{
    VProbModelMixGauss m(3, 3, kind);
    const VArray means[3] = {make(3, 1, {0, 0, 0}), make(3, 1, {3, -1, 2}), make(3, 1, {-2, 4, 1})};
    for (unsigned int k = 0; k < 3; ++k) {
        VArray cov;
        // The full matrix is symmetric, so the order in which make fills it does not matter. For k
        // = 2 it is (3, 0.3, -0.2; 0.3, 2, 0.8; -0.2, 0.8, 1.5) with determinant about 6.77, still
        // positive definite. The other kinds take a 3 x 1 column of variances or a single one.
        if (kind == V_GAUSS_FULL)
            cov = make(3, 3, {1.0 + k, 0.3, -0.2, 0.3, 2.0, 0.4 * k, -0.2, 0.4 * k, 1.5});
        else if (kind == V_GAUSS_DIAGONAL)
            cov = make(3, 1, {1.0 + k, 2.0, 0.5 + 0.25 * k});
        else
            cov = make(1, 1, {0.7 + 0.6 * k});
        m.set_gaussian(k, VProbModelMVarGauss(means[k], cov));
    }
    VProbModelCat w;
    // Later tests depend on these values: a weight threshold of 0.4 has to fall between 0.5 and
    // 0.3, and the covariance derivative of component 1 is expected to carry the factor 0.3.
    w.set(make(3, 1, {0.5, 0.3, 0.2}));
    m.set_weights(w);
    return m;
}

// The mixture's components as numpy text: lists of means, full
// covariances and weights.
std::string as_python(const VProbModelMixGauss& m)
{
    std::string mu = "mus = [", cov = "covs = [", w = "ws = [";
    // A double printed with %.17g takes at most 24 characters, so a number and its comma fit
    // easily. Seventeen significant digits are enough for Python to read back the identical
    // double, so printing adds no error to the comparison.
    char buf[64];
    for (unsigned int k = 0; k < m.inq_no_gaussians(); ++k) {
        const VProbModelMVarGauss g = m.inq_gaussian(k);
        // Expanding to the full matrix lets one script serve the three kinds, since scipy then
        // sees a D x D covariance each time. The matrix is symmetric, so the reshape gives the
        // same result whether the elements are stored by rows or by columns.
        const VArray c = g.inq_full_covariance();
        mu += "np.array([";
        for (unsigned int d = 0; d < g.inq_no_dims(); ++d) {
            std::snprintf(buf, sizeof buf, "%.17g,", g.inq_mean().inq_data_ptr()[d]);
            mu += buf;
        }
        mu += "]),";
        cov += "np.array([";
        for (unsigned int i = 0; i < c.inq_no_elements(); ++i) {
            std::snprintf(buf, sizeof buf, "%.17g,", c.inq_data_ptr()[i]);
            cov += buf;
        }
        std::snprintf(buf, sizeof buf, "]).reshape(%u, %u),", g.inq_no_dims(), g.inq_no_dims());
        cov += buf;
        std::snprintf(buf, sizeof buf, "%.17g,", m.inq_weights().inq_probabilities().inq_data_ptr()[k]);
        w += buf;
    }
    return mu + "]\n" + cov + "]\n" + w + "]\n";
}

// Writes a mixture's record with the given settings through the file
// form's primitives.
void write_with_settings(VFile& f, const VProbModelMixGauss& m, double floor, unsigned int max_it,
                         unsigned int min_it, double ll_tol, double r_tol, bool eig_floor)
{
    // The order of these writes is the record layout: count, components, global Gaussian, kind as
    // an int, weights, then the six settings. An ASSERT that fails returns from this helper alone,
    // so the caller carries on with a short file.
    ASSERT_TRUE(f.write(m.inq_no_gaussians()));
    for (unsigned int k = 0; k < m.inq_no_gaussians(); ++k)
        ASSERT_TRUE(m.inq_gaussian(k).write(f));
    ASSERT_TRUE(m.inq_global_gaussian().write(f));
    ASSERT_TRUE(f.write(static_cast<int>(m.inq_type())));
    ASSERT_TRUE(m.inq_weights().write(&f));
    ASSERT_TRUE(f.write(floor));
    // The maximum goes before the minimum. Both are unsigned ints, so swapping them would still
    // produce a readable record, but with the limits exchanged.
    ASSERT_TRUE(f.write(max_it));
    ASSERT_TRUE(f.write(min_it));
    ASSERT_TRUE(f.write(ll_tol));
    ASSERT_TRUE(f.write(r_tol));
    ASSERT_TRUE(f.write(eig_floor));
}

// A default mixture whose settings come from a file: exactly max_it
// iterations (tolerances off), the eigenvalue floor on.
VProbModelMixGauss with_iterations(const kytest::ScratchDir& dir, unsigned int max_it)
{
    const std::string path = dir.file("settings.bin");
    {
        // The inner scope destroys the writing VFile before load opens the same path, so the
        // record is complete when it is read.
        VFile f(VString(path.c_str()), VFile::WRITE);
        // Setting the minimum and the maximum to the same number, with both tolerances at 0,
        // leaves no room to stop early or late.
        write_with_settings(f, VProbModelMixGauss(), 0.01, max_it, max_it, 0.0, 0.0, true);
    }
    VProbModelMixGauss m;
    // EXPECT is used because a fatal ASSERT needs a function that returns void, and this one
    // returns the mixture.
    EXPECT_TRUE(m.load(VString(path.c_str())));
    EXPECT_EQ(m.inq_max_iterations(), max_it);
    return m;
}

cv::Mat to_samples(const VArray& X)
{
    // The library keeps one sample per column and OpenCV one per row, so a D x N array becomes an
    // N x D matrix. The copy goes through the element accessors and does not depend on how either
    // side stores its data.
    const unsigned int D = X.inq_no_rows(), N = X.inq_no_cols();
    cv::Mat s(static_cast<int>(N), static_cast<int>(D), CV_64F);
    for (unsigned int j = 0; j < N; ++j)
        for (unsigned int d = 0; d < D; ++d)
            s.at<double>(static_cast<int>(j), static_cast<int>(d)) = *X.inq_data_ptr(d, j);
    return s;
}

}  // namespace

TEST(VProbModelMixGauss, ConstructionAndAccess)
{
    const VProbModelMixGauss m(2, 3, V_GAUSS_FULL);
    EXPECT_EQ(m.inq_no_dims(), 2u);
    ASSERT_EQ(m.inq_no_gaussians(), 3u);
    for (unsigned int k = 0; k < 3; ++k) {
        // A freshly built mixture is already a usable density: zero means, identity covariances
        // and equal weights. The one-dimensional sampling test relies on this for the component it
        // does not set.
        EXPECT_TRUE(m.inq_mean(k).inq_is_zeros());
        EXPECT_TRUE(m.inq_gaussian(k).inq_covariance().inq_is_identity());
        EXPECT_DOUBLE_EQ(m.inq_weights().inq_prob(k), 1.0 / 3.0);
    }
    EXPECT_EQ(VProbModelMixGauss().inq_no_dims(), 0u);

    Messages msgs;
    VProbModelMixGauss n(2, 3, V_GAUSS_FULL);
    n.set_gaussian(1, VProbModelMVarGauss(2, V_GAUSS_DIAGONAL));
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::set_gaussian -- type of Gaussian is incorrect"));
    // A refused set_gaussian must leave the old component in place, so that the components keep a
    // common kind.
    EXPECT_EQ(n.inq_gaussian(1).inq_type(), V_GAUSS_FULL);
    n.set_gaussian(3, VProbModelMVarGauss(2, V_GAUSS_FULL));
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::set_gaussian -- index out of range\n"));
    VProbModelCat two;
    two.set(make(2, 1, {0.5, 0.5}));
    n.set_weights(two);
    EXPECT_TRUE(msgs.has(
        "VProbModelMixGauss::set_weights -- the size of the weights does not match the number of Gaussians"));
    EXPECT_EQ(n.inq_weights().inq_no_categories(), 3u);
    // An index out of range yields an empty Gaussian by value but a null pointer from
    // inq_p_gaussian, so callers of the pointer form have to test its result.
    EXPECT_EQ(n.inq_gaussian(3).inq_no_dims(), 0u);
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_gaussian -- index out of range\n"));
    EXPECT_EQ(n.inq_p_gaussian(3), nullptr);
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_p_gaussian -- index out of range\n"));
    EXPECT_TRUE(n.inq_mean(5).inq_is_empty());
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_mean -- index out of range\n"));

    // The means are still zero, because the set_gaussian calls above were refused, so after the
    // shift each mean equals the offset itself.
    n.add_mean_offset(make(2, 1, {1, -2}));
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_EQ(arraytest::values(n.inq_mean(k)), (std::vector<double>{1, -2}));
    // Neither the constructor nor add_mean_offset fills in the global Gaussian; here it is still
    // empty, while after a fit it holds the spread of the data.
    EXPECT_TRUE(n.inq_global_gaussian().inq_mean().inq_is_empty());
}

// Densities of mixtures of every kind against weighted sums of
// scipy.stats.multivariate_normal.pdf.
TEST(VProbModelMixGauss, DensitiesMatchScipy)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    VSRand(3);
    VArray Y = VArray::randn_array(3, 40) * 2.0;
    for (const VGaussCovarType kind : kinds) {
        SCOPED_TRACE(kind);
        const VProbModelMixGauss m = known_mixture(kind);
        // The mixture's text comes first in the script and defines mus, covs and ws. The result
        // rows are the log density, the density, and the component densities at the first sample.
        const arraytest::NumpyResult ref = arraytest::numpy_run(as_python(m) + R"(
from scipy.stats import multivariate_normal as mvn
Y = A[0]
p = sum(w * mvn(mu, c).pdf(Y.T) for mu, c, w in zip(mus, covs, ws))
dens = np.array([mvn(mu, c).pdf(Y.T) for mu, c in zip(mus, covs)])
out(np.log(p), p, dens[:, 0])
)",
                                                                {Y});
        ASSERT_TRUE(ref.ok) << ref.error;
        const VArray lp = m.inq_log_prob(Y);
        ASSERT_EQ(lp.inq_no_cols(), 40u);
        EXPECT_LT(max_abs_diff(lp, ref.rows[0]), 1e-9);
        EXPECT_NEAR(m.inq_total_log_prob(Y), std::accumulate(ref.rows[0].begin(), ref.rows[0].end(), 0.0), 1e-8);
        for (unsigned int j = 0; j < 40; ++j) {
            const VArray y = Y.inq_col(j);
            // The threshold 1e-10 lies far below the smallest weight, 0.2, so no component is left
            // out and the value is the plain mixture density.
            EXPECT_NEAR(m.inq_one_log_prob(y, 1e-10), ref.rows[0][j], 1e-9);
            // The tolerance scales with the density. A fixed 1e-9 would accept almost anything for
            // a sample far out, where the density itself is smaller than that.
            EXPECT_NEAR(m.inq_one_prob(y), ref.rows[1][j], 1e-9 * ref.rows[1][j]);
        }
        // The density is the sum of w_k times N_k(x), so its derivative with respect to w_k is
        // just the component density N_k(x), without the weight.
        EXPECT_LT(max_abs_diff(m.inq_dprob_dweights(Y.inq_col(0)), ref.rows[2]), 1e-12);
    }
}

TEST(VProbModelMixGauss, DensityThresholdsAndRefusals)
{
    const VProbModelMixGauss m = known_mixture(V_GAUSS_FULL);
    const VArray x = make(3, 1, {0.5, 0.1, -0.3});
    // Every weight below the threshold: each component counts -100000.
    EXPECT_NEAR(m.inq_one_log_prob(x, 1.0), -100000.0 + std::log(3.0), 1e-9);
    // Only the first component passes a threshold of 0.4.
    const VProbModelMVarGauss g0 = m.inq_gaussian(0);
    // The other two components still count as -100000, but next to the first term their share is
    // far too small to show in a double.
    EXPECT_NEAR(m.inq_one_log_prob(x, 0.4), std::log(0.5) + g0.inq_one_log_prob(x), 1e-12);

    // One component: its own density, weights and threshold ignored.
    VProbModelMixGauss one(3, 1, V_GAUSS_FULL);
    one.set_gaussian(0, g0);
    // The weight of 1 lies far below 1e9, so applying the threshold would give about -100000;
    // matching the component's own density shows that it is skipped.
    EXPECT_DOUBLE_EQ(one.inq_one_log_prob(x, 1e9), g0.inq_one_log_prob(x));
    EXPECT_EQ(arraytest::values(one.inq_log_prob(x)), arraytest::values(g0.inq_log_prob(x)));

    Messages msgs;
    EXPECT_EQ(VProbModelMixGauss().inq_one_log_prob(x, 0), -1e30);
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_one_log_prob -- no Gaussians present\n"));
    EXPECT_EQ(m.inq_one_log_prob(make(2, 1, {0, 0}), 0), -1e30);
    // A 1 x 3 row has the right number of elements but is refused all the same: a sample for this
    // call has to be a column. inq_closest_index, in contrast, accepts a row.
    EXPECT_EQ(m.inq_one_log_prob(make(1, 3, {0, 0, 0}), 0), -1e30);
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_one_log_prob -- data dimensionality is wrong\n"));
    EXPECT_TRUE(VProbModelMixGauss().inq_log_prob(x).inq_is_empty());
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_log_prob -- no Gaussians present\n"));
    EXPECT_TRUE(m.inq_log_prob(VArray(4, 5)).inq_is_empty());
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_log_prob -- data dimensionality is wrong\n"));
    EXPECT_TRUE(m.inq_cluster(VArray(4, 5)).inq_is_empty());
    // inq_cluster reports under the name inq_component, so the expected text follows the message
    // and not the method called.
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_component -- data dimensionality is wrong\n"));
    EXPECT_TRUE(VProbModelMixGauss().inq_cluster(x).inq_is_empty());
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_component -- no Gaussians present\n"));
}

TEST(VProbModelMixGauss, ClustersAndClosestComponents)
{
    const VProbModelMixGauss m = known_mixture(V_GAUSS_DIAGONAL);
    // The values are listed row by row, so the samples are the columns: (0.1, 0, -0.2), (3.2, -1,
    // 2.1) and (-2.1, 4.2, 0.9) lie beside the three means in turn, and (10, 10, 10) is far from
    // all of them.
    const VArray X = make(3, 4, {0.1, 3.2, -2.1, 10, 0, -1, 4.2, 10, -0.2, 2.1, 0.9, 10});
    const VArray c = m.inq_cluster(X);
    ASSERT_EQ(c.inq_no_cols(), 4u);
    EXPECT_EQ(c.inq_data_ptr()[0], 0.0);
    EXPECT_EQ(c.inq_data_ptr()[1], 1.0);
    EXPECT_EQ(c.inq_data_ptr()[2], 2.0);
    // The last column: the largest log w + log N by hand.
    const VArray x3 = X.inq_col(3);
    int best = 0;
    double best_v = -1e300;
    for (unsigned int k = 0; k < 3; ++k) {
        // Cluster membership weighs the component density by its weight, which is why log w is
        // added. Leaving it out could pick another component for a sample that lies between two.
        const double v = std::log(m.inq_weights().inq_prob(k)) + m.inq_gaussian(k).inq_one_log_prob(x3);
        if (v > best_v) {
            best_v = v;
            best = static_cast<int>(k);
        }
    }
    EXPECT_EQ(c.inq_data_ptr()[3], best);

    EXPECT_EQ(m.inq_closest_index(make(3, 1, {2.5, -0.5, 2.5})), 1);
    // The point is given as a row here, and the mean of component 2 is still found.
    EXPECT_EQ(m.inq_closest_index(make(1, 3, {-2, 4, 1})), 2);
    const VProbModelMixGauss f = known_mixture(V_GAUSS_FULL);
    EXPECT_EQ(f.inq_closest_index(VProbModelMVarGauss(make(3, 1, {-1.9, 3.9, 1}), f.inq_gaussian(2).inq_covariance())),
              2);
    Messages msgs;
    // The answer for unusable input is -1, which cannot be mistaken for a component because
    // indices start at 0.
    EXPECT_EQ(f.inq_closest_index(make(2, 1, {0, 0})), -1);
    EXPECT_EQ(VProbModelMixGauss().inq_closest_index(VProbModelMVarGauss(3, V_GAUSS_FULL)), -1);
    EXPECT_GE(msgs.count(), 2u);
}

TEST(VProbModelMixGauss, DerivativesMatchCentralDifferences)
{
    for (const VGaussCovarType kind : kinds) {
        SCOPED_TRACE(kind);
        const VProbModelMixGauss m = known_mixture(kind);
        const VArray x = make(3, 1, {1.0, 0.5, 0.8});
        // The error of a central difference shrinks with the square of the step, so 1e-6 leaves it
        // far below the tolerance. A much smaller step would lose digits in the subtraction of two
        // nearly equal densities.
        const double h = 1e-6;
        const VArray g = m.inq_dprob_ddata(x);
        ASSERT_EQ(g.inq_no_elements(), 3u);
        for (unsigned int d = 0; d < 3; ++d) {
            VArray a = x, b = x;
            a.inq_data_ptr()[d] += h;
            b.inq_data_ptr()[d] -= h;
            const double fd = (m.inq_one_prob(a) - m.inq_one_prob(b)) / (2 * h);
            EXPECT_NEAR(g.inq_data_ptr()[d], fd, 1e-8 + 1e-6 * std::fabs(fd));
        }
        for (unsigned int k = 0; k < 3; ++k) {
            const VArray gm = m.inq_dprob_dmean(static_cast<int>(k), x);
            ASSERT_EQ(gm.inq_no_elements(), 3u);
            for (unsigned int d = 0; d < 3; ++d) {
                // inq_p_gaussian gives write access to a component inside the mixture, so the
                // shifts are made in two copies while m stays as the reference.
                VProbModelMixGauss a = m, b = m;
                VArray mu = m.inq_mean(k);
                mu.inq_data_ptr()[d] += h;
                a.inq_p_gaussian(k)->set_mean(mu);
                // mu already holds the mean plus h, so taking off 2h leaves the mean minus h for
                // the second copy.
                mu.inq_data_ptr()[d] -= 2 * h;
                b.inq_p_gaussian(k)->set_mean(mu);
                const double fd = (a.inq_one_prob(x) - b.inq_one_prob(x)) / (2 * h);
                EXPECT_NEAR(gm.inq_data_ptr()[d], fd, 1e-8 + 1e-6 * std::fabs(fd));
            }
        }
    }
    // The covariance derivative is w_k times the component's.
    const VProbModelMixGauss m = known_mixture(V_GAUSS_FULL);
    const VArray X = make(3, 2, {0.1, 0.4, -0.2, 0.3, 0.5, 0.0});
    const VArray dc = m.inq_dprob_dcov(1, X);
    // The factor 0.3 is the weight of component 1 in known_mixture. X holds two samples, so more
    // than one column is compared.
    const VArray ref = m.inq_gaussian(1).inq_dprob_dcov(X) * 0.3;
    EXPECT_LT(max_abs_diff(dc, arraytest::values(ref)), 1e-15);

    Messages msgs;
    EXPECT_TRUE(m.inq_dprob_dmean(3, make(3, 1, {0, 0, 0})).inq_is_empty());
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_dprob_dmean -- index out of range\n"));
    // The component index is signed in this call, so a negative value has to be refused as well as
    // one that is too large.
    EXPECT_TRUE(m.inq_dprob_dmean(-1, make(3, 1, {0, 0, 0})).inq_is_empty());
    EXPECT_TRUE(m.inq_dprob_dcov(3, X).inq_is_empty());
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_dprob_dcov -- index out of range\n"));
    EXPECT_TRUE(m.inq_dprob_ddata(make(2, 1, {0, 0})).inq_is_empty());
}

// The mode against scipy's BFGS on the negated density from each mean.
TEST(VProbModelMixGauss, ModeMatchesScipyOptimisation)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    for (const VGaussCovarType kind : {V_GAUSS_FULL, V_GAUSS_DIAGONAL}) {
        SCOPED_TRACE(kind);
        const VProbModelMixGauss m = known_mixture(kind);
        // A mixture can have several local maxima, so the script climbs from each mean and keeps
        // the run with the lowest negated density. That run is the reference for inq_mode.
        const arraytest::NumpyResult ref = arraytest::numpy_run(as_python(m) + R"(
from scipy.stats import multivariate_normal as mvn
from scipy.optimize import minimize
f = lambda x: -sum(w * mvn(mu, c).pdf(x) for mu, c, w in zip(mus, covs, ws))
best = min((minimize(f, mu, method='BFGS', options={'gtol': 1e-14}) for mu in mus), key=lambda r: r.fun)
out(best.x)
)");
        ASSERT_TRUE(ref.ok) << ref.error;
        const VArray mode = m.inq_mode();
        EXPECT_LT(max_abs_diff(mode, ref.rows[0]), 2e-3);
        // The climb from one mean ends where the gradient (nearly) vanishes.
        const VArray end = m.optimise(m.inq_mean(1));
        // The bound on the gradient grows with the distance of the end point from the origin, but
        // does not fall below 1e-5 for points near it.
        EXPECT_LT(m.inq_dprob_ddata(end).inq_frobenius_norm(), 1e-5 * std::max(1.0, end.inq_frobenius_norm()));
        // This rules out a search that stops at a flat spot lower than its starting point, which
        // the gradient check alone would accept.
        EXPECT_GE(m.inq_one_prob(end), m.inq_one_prob(m.inq_mean(1)));
    }
    Messages msgs;
    EXPECT_TRUE(VProbModelMixGauss().inq_mode().inq_is_empty());
    EXPECT_TRUE(known_mixture(V_GAUSS_FULL).optimise(make(2, 1, {0, 0})).inq_is_empty());
}

TEST(VProbModelMixGauss, SamplesFollowTheMixture)
{
    VProbModelMixGauss m = known_mixture(V_GAUSS_FULL);
    VSRand(11);
    const unsigned int n = 30000;
    const VArray S = m.inq_sample(n);
    ASSERT_EQ(S.inq_no_rows(), 3u);
    ASSERT_EQ(S.inq_no_cols(), n);
    // Mixture mean and the share of samples nearest each component.
    VArray mean(3, 1);
    // The exact mean is 0.5 * (0, 0, 0) + 0.3 * (3, -1, 2) + 0.2 * (-2, 4, 1) = (0.5, 0.5, 0.8).
    // With 30000 samples the standard error is about 0.013 per dimension, so the tolerance of 0.06
    // leaves more than four standard errors.
    for (unsigned int k = 0; k < 3; ++k)
        mean.add(m.inq_mean(k), m.inq_weights().inq_prob(k));
    const VArray sample_mean = S.inq_mean(1);
    for (unsigned int d = 0; d < 3; ++d)
        EXPECT_NEAR(sample_mean.inq_data_ptr()[d], mean.inq_data_ptr()[d], 0.06);
    // The samples score higher under their mixture than under a shifted one.
    VProbModelMixGauss shifted = m;
    shifted.add_mean_offset(make(3, 1, {0.5, 0, 0}));
    EXPECT_GT(m.inq_total_log_prob(S), shifted.inq_total_log_prob(S));

    // A one-dimensional full mixture (as a conditional of one unknown
    // dimension is) spreads its samples with its variance.
    VProbModelMixGauss line(1, 2, V_GAUSS_FULL);
    VProbModelMVarGauss wide(make(1, 1, {20}), make(1, 1, {4}));
    // A 1 x 1 covariance does not tell the kinds apart, and set_gaussian refuses a kind other than
    // the mixture's. Converting to the full kind first makes the component acceptable to line.
    wide.to_full();
    line.set_gaussian(1, wide);
    const VArray L = line.inq_sample(20000);
    ASSERT_EQ(L.inq_no_cols(), 20000u);
    double m0 = 0, v0 = 0, n0 = 0, m1 = 0, v1 = 0, n1 = 0;
    for (unsigned int j = 0; j < 20000; ++j) {
        const double v = L.inq_data_ptr()[j];
        // Component 0 keeps mean 0 and variance 1, component 1 has mean 20 and variance 4. The cut
        // at 8 lies eight standard deviations from the first and six from the second, so
        // practically no sample lands on the wrong side.
        if (v < 8) {
            m0 += v, v0 += v * v, ++n0;
        } else {
            m1 += v, v1 += v * v, ++n1;
        }
    }
    // The variance is the mean of the squares minus the square of the mean, taken separately on
    // each side of the cut. Reading the variance as a standard deviation would give 16 instead of
    // 4 for the second component.
    EXPECT_NEAR(v0 / n0 - (m0 / n0) * (m0 / n0), 1.0, 0.08);
    EXPECT_NEAR(v1 / n1 - (m1 / n1) * (m1 / n1), 4.0, 0.3);
    EXPECT_NEAR(n0 / 20000, 0.5, 0.02);

    Messages msgs;
    EXPECT_TRUE(VProbModelMixGauss().inq_sample(3).inq_is_empty());
    EXPECT_TRUE(msgs.has("VProbModelMixGauss::inq_sample -- no Gaussians are set"));
}

// Expectation-maximisation from the same start as cv::ml::EM::trainE, full
// and diagonal. (OpenCV's spherical kind counts the common variance once in
// its log determinant instead of D times, so the spherical fit is checked
// against numpy below.)
TEST(VProbModelMixGauss, FitMatchesOpenCvEm)
{
    const unsigned int N = 10000, K = 3;
    for (unsigned int D = 2; D <= 5; ++D)
        for (const VGaussCovarType kind : {V_GAUSS_FULL, V_GAUSS_DIAGONAL}) {
            SCOPED_TRACE(testing::Message() << "D = " << D << ", kind " << kind);
            const VArray X = cluster_data(D, N, 100 + static_cast<int>(D));
            VProbModelMixGauss start;
            VSRand(7);
            ASSERT_TRUE(start.initialise(X, K, kind, VArray()));
            VProbModelMixGauss ours;
            // Seeding with the same number before initialise and before fit_ml makes both begin
            // from the same start. OpenCV is then given that start, which is why the components
            // can later be compared by index without matching them up.
            VSRand(7);
            ASSERT_TRUE(ours.fit_ml(X, K, kind));
            EXPECT_GE(ours.inq_last_no_iterations(), 22u);
            EXPECT_LE(ours.inq_last_no_iterations(), 1000u);

            cv::Mat means0(static_cast<int>(K), static_cast<int>(D), CV_64F), weights0(1, static_cast<int>(K), CV_64F);
            std::vector<cv::Mat> covs0;
            for (unsigned int k = 0; k < K; ++k) {
                const VProbModelMVarGauss g = start.inq_gaussian(k);
                // OpenCV expects D x D start covariances for the diagonal kind too, so the full
                // form is passed in both cases.
                const VArray c = g.inq_full_covariance();
                cv::Mat cm(static_cast<int>(D), static_cast<int>(D), CV_64F);
                for (unsigned int a = 0; a < D; ++a) {
                    means0.at<double>(static_cast<int>(k), static_cast<int>(a)) = g.inq_mean().inq_data_ptr()[a];
                    for (unsigned int b = 0; b < D; ++b)
                        cm.at<double>(static_cast<int>(a), static_cast<int>(b)) = *c.inq_data_ptr(a, b);
                }
                covs0.push_back(cm);
                weights0.at<double>(0, static_cast<int>(k)) = start.inq_weights().inq_prob(k);
            }
            cv::Ptr<cv::ml::EM> em = cv::ml::EM::create();
            em->setClustersNumber(static_cast<int>(K));
            em->setCovarianceMatrixType(kind == V_GAUSS_FULL ? cv::ml::EM::COV_MAT_GENERIC
                                                             : cv::ml::EM::COV_MAT_DIAGONAL);
            em->setTermCriteria(cv::TermCriteria(cv::TermCriteria::COUNT + cv::TermCriteria::EPS, 300, 1e-10));
            cv::Mat ll;
            ASSERT_TRUE(em->trainE(to_samples(X), means0, covs0, weights0, ll, cv::noArray(), cv::noArray()));
            // trainE returns one log likelihood per sample, and their mean is compared with our
            // total divided by N.
            const double ref_ll = cv::mean(ll)[0];
            const double our_ll = ours.inq_total_log_prob(X) / N;
            // The two fits stop by different rules, so likelihoods and means are compared with
            // tolerances and not for equality.
            EXPECT_NEAR(our_ll, ref_ll, 1e-3 * std::fabs(ref_ll));
            const cv::Mat means = em->getMeans();
            for (unsigned int k = 0; k < K; ++k)
                for (unsigned int d = 0; d < D; ++d)
                    EXPECT_NEAR(ours.inq_mean(k).inq_data_ptr()[d],
                                means.at<double>(static_cast<int>(k), static_cast<int>(d)), 1e-2);
        }
}

// The spherical fit from the same start as textbook EM written in numpy.
TEST(VProbModelMixGauss, SphericalFitMatchesNumpyEm)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const unsigned int N = 10000, K = 3;
    for (unsigned int D = 2; D <= 5; ++D) {
        SCOPED_TRACE(testing::Message() << "D = " << D);
        const VArray X = cluster_data(D, N, 200 + static_cast<int>(D));
        VProbModelMixGauss start;
        VSRand(9);
        ASSERT_TRUE(start.initialise(X, K, V_GAUSS_SPHERICAL, VArray()));
        VProbModelMixGauss ours;
        VSRand(9);
        ASSERT_TRUE(ours.fit_ml(X, K, V_GAUSS_SPHERICAL));
        VArray means(K, D), variances(K, 1);
        for (unsigned int k = 0; k < K; ++k) {
            for (unsigned int d = 0; d < D; ++d)
                *means.inq_data_ptr(k, d) = start.inq_mean(k).inq_data_ptr()[d];
            // A spherical covariance is stored as a single element, the variance shared by the D
            // dimensions.
            variances.inq_data_ptr()[k] = start.inq_gaussian(k).inq_covariance().inq_data_ptr()[0];
        }
        // The script receives the start means and variances but sets equal weights itself. The
        // log-sum-exp form avoids underflow for distant samples, and the variance is divided by D
        // * s because squared distances add up over D dimensions.
        const arraytest::NumpyResult ref = arraytest::numpy_run(R"(
X, mu, var = A[0].T, A[1], A[2].ravel()
N, D = X.shape
K = mu.shape[0]
w = np.full(K, 1.0 / K)
prev = None
for it in range(1000):
    d2 = ((X[:, None, :] - mu[None, :, :]) ** 2).sum(axis=2)
    L = np.log(w) - 0.5 * D * np.log(2 * np.pi * var) - 0.5 * d2 / var
    ll = np.logaddexp.reduce(L, axis=1)
    if prev is not None and abs(ll.sum() - prev) < 1e-12 * abs(prev):
        break
    prev = ll.sum()
    R = np.exp(L - ll[:, None])
    s = R.sum(axis=0)
    mu = (R.T @ X) / s[:, None]
    var = (R * ((X[:, None, :] - mu[None, :, :]) ** 2).sum(axis=2)).sum(axis=0) / (D * s)
    w = s / N
out([ll.mean()], mu)
)",
                                                                {X, means, variances});
        ASSERT_TRUE(ref.ok) << ref.error;
        const double our_ll = ours.inq_total_log_prob(X) / N;
        EXPECT_NEAR(our_ll, ref.rows[0][0], 1e-3 * std::fabs(ref.rows[0][0]));
        // The reference means come back as one flat row, component after component: for D = 3,
        // dimension 1 of component 2 is element 2 * 3 + 1 = 7.
        for (unsigned int k = 0; k < K; ++k)
            for (unsigned int d = 0; d < D; ++d)
                EXPECT_NEAR(ours.inq_mean(k).inq_data_ptr()[d], ref.rows[1][k * D + d], 1e-2);
    }
}

TEST(VProbModelMixGauss, FitIsTheSameOnOneAndEightThreads)
{
    const VArray X = cluster_data(4, 20000, 5);
    // The thread count is a setting that outlives this test, so it is saved here and restored
    // after the fits.
    const int before = omp_get_max_threads();
    std::vector<VProbModelMixGauss> fits;
    // The thread count is the outer loop, so fits[0] to fits[2] are the one-thread fits and
    // fits[3] to fits[5] the eight-thread fits of the same kinds.
    for (const int threads : {1, 8})
        for (const VGaussCovarType kind : kinds) {
            omp_set_num_threads(threads);
            VProbModelMixGauss m;
            VSRand(21);
            EXPECT_TRUE(m.fit_ml(X, 3, kind));
            fits.push_back(m);
        }
    omp_set_num_threads(before);
    for (unsigned int i = 0; i < 3; ++i) {
        const VProbModelMixGauss& a = fits[i];
        const VProbModelMixGauss& b = fits[i + 3];
        // The comparisons are exact. Floating-point sums depend on the order of addition, so the
        // fit has to add its partial sums in an order that does not change with the number of
        // threads.
        EXPECT_EQ(a.inq_last_no_iterations(), b.inq_last_no_iterations());
        EXPECT_EQ(arraytest::values(a.inq_weights().inq_probabilities()),
                  arraytest::values(b.inq_weights().inq_probabilities()));
        for (unsigned int k = 0; k < 3; ++k) {
            EXPECT_EQ(arraytest::values(a.inq_mean(k)), arraytest::values(b.inq_mean(k)));
            EXPECT_EQ(arraytest::values(a.inq_gaussian(k).inq_covariance()),
                      arraytest::values(b.inq_gaussian(k).inq_covariance()));
        }
        EXPECT_EQ(arraytest::values(a.inq_log_prob(X)), arraytest::values(b.inq_log_prob(X)));
    }
}

TEST(VProbModelMixGauss, FitStepsAndIterationSettings)
{
    kytest::ScratchDir dir;
    const VArray X = cluster_data(2, 900, 9);
    // Exactly five updates when the file sets both limits to 5 and the
    // tolerances off; the fit keeps the settings it was given.
    VProbModelMixGauss five = with_iterations(dir, 5);
    VSRand(4);
    ASSERT_TRUE(five.fit_ml(X, 3, V_GAUSS_FULL));
    EXPECT_EQ(five.inq_last_no_iterations(), 5u);
    EXPECT_EQ(five.inq_max_iterations(), 5u);
    EXPECT_EQ(five.inq_responsibility_tolerance(), 0.0);

    // The same five steps by hand: E-step, M-step, weights from the sums.
    VProbModelMixGauss hand;
    VSRand(4);
    ASSERT_TRUE(hand.initialise(X, 3, V_GAUSS_FULL, VArray()));
    for (int i = 0; i < 5; ++i) {
        // R has one row per component and one column per sample. Summing along the samples and
        // dividing by the 900 of them gives the new weights, which are set only after m_step has
        // used the same R.
        const VArray R = hand.e_step(X);
        hand.m_step(X, R);
        VProbModelCat w;
        w.set(R.inq_sum(1) / 900.0);
        hand.set_weights(w);
    }
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_LT(max_abs_diff(hand.inq_mean(k), arraytest::values(five.inq_mean(k))), 1e-12);
    // Log likelihood never falls across EM updates and bounds the EM bound.
    const VArray R = five.e_step(X);
    // The log likelihood is negative here, so multiplying by 1 - 1e-6 raises it slightly: -3000
    // would become -2999.997. That leaves the bound a little room for rounding.
    EXPECT_LE(five.compute_bound(X, R), five.compute_log_like(X) * (1.0 - 1e-6));
    EXPECT_NEAR(five.compute_log_like(X), five.inq_total_log_prob(X), 1e-6);
    VProbModelMixGauss six = five;
    six.m_step(X, R);
    // For a negative value the factor 1 + 1e-6 lowers the limit slightly, the opposite direction
    // from the check above. The weights are not updated in this step, yet better means and
    // covariances alone must not reduce the likelihood.
    EXPECT_GE(six.compute_log_like(X), five.compute_log_like(X) * (1.0 + 1e-6));

    // A far sample keeps the smallest responsibility, not 0.
    VArray Y = X;
    *Y.inq_data_ptr(0, 0) = 1e3;
    const VArray Ry = five.inq_responsibilities(Y);
    double smallest = 1.0;
    for (unsigned int k = 0; k < 3; ++k)
        smallest = std::min(smallest, *Ry.inq_data_ptr(k, 0));
    // Equality is exact because the smallest responsibility is a fixed lower limit and not a
    // computed value. Without the limit, a sample this far away would give practically 0 for some
    // components.
    EXPECT_EQ(smallest, 1e-6);

    // The global Gaussian: diagonal, variances floored, means from k-means.
    EXPECT_EQ(five.inq_global_gaussian().inq_type(), V_GAUSS_DIAGONAL);
    // The reference is one diagonal Gaussian over the whole data set, so the global Gaussian
    // describes the overall spread and not that of a component.
    const VProbModelMVarGauss plain(X, V_GAUSS_DIAGONAL);
    EXPECT_LT(max_abs_diff(five.inq_global_gaussian().inq_covariance(), arraytest::values(plain.inq_covariance())),
              1e-12);

    // Default settings: 22 to 1000 iterations.
    VProbModelMixGauss d;
    VSRand(4);
    ASSERT_TRUE(d.fit_ml(X, 3, V_GAUSS_DIAGONAL));
    EXPECT_GE(d.inq_last_no_iterations(), 22u);
    EXPECT_LE(d.inq_last_no_iterations(), 1000u);
}

TEST(VProbModelMixGauss, EigenvalueFloor)
{
    const VProbModelMixGauss m;
    // Eigenvalues 4 and 0.001 along rotated axes: the small one becomes 0.01.
    const double c = std::cos(0.3), s = std::sin(0.3);
    // The columns of E are the eigenvectors, turned by 0.3 radians. The floor therefore has to
    // work on the eigenvalues; raising the diagonal elements of cov would not give the expected
    // matrix.
    const VArray E = make(2, 2, {c, -s, s, c});
    const VArray cov = E * make(2, 2, {4, 0, 0, 0.001}) * E.inq_transpose();
    const VArray fixed = m.invertible_covariance(cov);
    const VArray expect = E * make(2, 2, {4, 0, 0, 0.01}) * E.inq_transpose();
    EXPECT_LT(max_abs_diff(fixed, arraytest::values(expect)), 1e-5);
    const VArray fine = make(2, 2, {2, 0.5, 0.5, 1});
    // The eigenvalues of this matrix are about 2.21 and 0.79, both above the floor. It has to come
    // back element for element and not rebuilt from its eigenvectors, which would bring in
    // rounding.
    EXPECT_EQ(arraytest::values(m.invertible_covariance(fine)), arraytest::values(fine));

    // Data on a line: the full fit stays invertible.
    VArray X(2, 300);
    // The second row is exactly twice the first, so the covariance of any group of samples has a
    // zero eigenvalue and could not be inverted without the floor. The term 0.01 * j gives each
    // cluster some length along the line.
    for (unsigned int j = 0; j < 300; ++j) {
        *X.inq_data_ptr(0, j) = (j % 3) * 10.0 + 0.01 * j;
        *X.inq_data_ptr(1, j) = 2.0 * *X.inq_data_ptr(0, j);
    }
    VProbModelMixGauss f;
    VSRand(2);
    ASSERT_TRUE(f.fit_ml(X, 3, V_GAUSS_FULL));
    for (unsigned int k = 0; k < 3; ++k) {
        VArray values;
        f.inq_gaussian(k).inq_covariance().inq_eigenvectors(&values, 0);
        EXPECT_GE(values.inq_min_val(), 0.01 - 1e-6);
    }
    // The step of 37 is not a multiple of 3, so the samples checked come from all three clusters:
    // 0, 37 and 74 leave remainders 0, 1 and 2.
    for (unsigned int j = 0; j < 300; j += 37)
        EXPECT_TRUE(std::isfinite(f.inq_one_log_prob(X.inq_col(j), 1e-10)));
}

TEST(VProbModelMixGauss, WeightedFit)
{
    const VArray X = cluster_data(3, 3000, 17);
    // Unit weights lead to the same optimum as no weights.
    VProbModelMixGauss a, b;
    VSRand(8);
    ASSERT_TRUE(a.fit_ml(X, 3, V_GAUSS_FULL));
    VSRand(8);
    // Agreement is expected at the optimum and not step by step, hence the tolerance of 1e-3 where
    // the thread test asks for equality.
    ASSERT_TRUE(b.fit_ml_weighted(X, VArray::ones_array(1, 3000), 3, V_GAUSS_FULL));
    for (unsigned int k = 0; k < 3; ++k)
        EXPECT_LT(max_abs_diff(a.inq_mean(k), arraytest::values(b.inq_mean(k))), 1e-3);

    // Zero weight on the first cluster's samples: no component is pulled
    // onto them, so every mean stays away from their centre (0, 0, 0) but
    // the weights still count all samples.
    VArray w = VArray::ones_array(1, 3000);
    // cluster_data puts sample j in cluster j % 3, so stepping by three from 0 hits exactly the
    // samples of cluster 0.
    for (unsigned int j = 0; j < 3000; j += 3)
        w.inq_data_ptr()[j] = 0.0;
    VProbModelMixGauss c;
    VSRand(8);
    // Two components remain for the clusters centred at (5, 10, 0) and (10, 5, 0), whose distance
    // from the origin is about 11.2. A component drawn to the zero-weight samples would fall below
    // the limit of 3.
    ASSERT_TRUE(c.fit_ml_weighted(X, w, 2, V_GAUSS_FULL));
    for (unsigned int k = 0; k < 2; ++k)
        EXPECT_GT(c.inq_mean(k).inq_frobenius_norm(), 3.0);
}

TEST(VProbModelMixGauss, MissingValueFit)
{
    const VArray X = cluster_data(3, 900, 23);
    VArray M(3, 900);
    VSRand(31);
    // A nonzero element of M marks a missing value. About one element in ten is marked, and a
    // sample may lose more than one dimension.
    for (unsigned int i = 0; i < M.inq_no_elements(); ++i)
        M.inq_data_ptr()[i] = VRandUniform() < 0.1 ? 1.0 : 0.0;
    VArray Xm = X;
    // The marked values are replaced by 1e6, so a fit that read even a few of them would end far
    // from the clusters and fail the distance check below.
    for (unsigned int i = 0; i < Xm.inq_no_elements(); ++i)
        if (M.inq_data_ptr()[i] != 0.0)
            Xm.inq_data_ptr()[i] = 1e6;
    for (const VGaussCovarType kind : kinds) {
        SCOPED_TRACE(kind);
        Messages msgs;
        VProbModelMixGauss m, full;
        VSRand(3);
        ASSERT_TRUE(m.fit_ml_missing(Xm, M, 3, kind));
        // Either ending is acceptable, but the iteration count in the message has to match the one
        // the mixture reports. The two texts differ in detail: the first has a space before its
        // line break.
        const bool printed =
            msgs.has("Responsibilities not changed enough, terminating after " +
                     std::to_string(m.inq_last_no_iterations()) + " iterations. \n") ||
            msgs.has("Exceeded maximum iterations, terminating after " + std::to_string(m.inq_last_no_iterations()) +
                     " iterations.\n");
        EXPECT_TRUE(printed);
        VSRand(3);
        ASSERT_TRUE(full.fit_ml(X, 3, kind));
        // Each component of the complete-data fit has a partner nearby.
        for (unsigned int k = 0; k < 3; ++k) {
            // The two fits start differently and may number their components differently, so the
            // nearest mean is taken instead of the one with the same index.
            double nearest = 1e30;
            for (unsigned int l = 0; l < 3; ++l)
                nearest = std::min(nearest, m.inq_mean(l).inq_dist(full.inq_mean(k)));
            EXPECT_LT(nearest, 0.2);
        }
        const double ll = m.compute_log_like_missing(Xm, M);
        EXPECT_TRUE(std::isfinite(ll));
        EXPECT_LT(ll, 0.0);
    }
}

TEST(VProbModelMixGauss, FitsRefuseBadData)
{
    const VArray X = cluster_data(2, 30, 1);
    const VProbModelMixGauss before = known_mixture(V_GAUSS_FULL);
    // The starting model has three dimensions and the data two, so a refused fit that had already
    // begun to replace the model would show up in the dimension count.
    const auto unchanged = [&](const VProbModelMixGauss& m) {
        EXPECT_EQ(m.inq_no_gaussians(), 3u);
        EXPECT_EQ(m.inq_no_dims(), 3u);
        EXPECT_EQ(arraytest::values(m.inq_mean(1)), arraytest::values(before.inq_mean(1)));
    };
    VArray nan = X;
    nan.inq_data_ptr()[5] = std::nan("");
    const std::vector<std::pair<const char*, std::function<bool(VProbModelMixGauss&)>>> cases = {
        {"empty data", [&](VProbModelMixGauss& m) { return m.fit_ml(VArray(), 2, V_GAUSS_FULL); }},
        {"no components", [&](VProbModelMixGauss& m) { return m.fit_ml(X, 0, V_GAUSS_FULL); }},
        {"as many components as samples", [&](VProbModelMixGauss& m) { return m.fit_ml(X, 30, V_GAUSS_FULL); }},
        {"not finite", [&](VProbModelMixGauss& m) { return m.fit_ml(nan, 2, V_GAUSS_FULL); }},
        {"unknown kind", [&](VProbModelMixGauss& m) { return m.fit_ml(X, 2, static_cast<VGaussCovarType>(7)); }},
        {"weights of another count",
         [&](VProbModelMixGauss& m) { return m.fit_ml_weighted(X, VArray::ones_array(1, 29), 2, V_GAUSS_FULL); }},
        {"negative weight",
         [&](VProbModelMixGauss& m) {
             VArray w = VArray::ones_array(1, 30);
             w.inq_data_ptr()[3] = -1;
             return m.fit_ml_weighted(X, w, 2, V_GAUSS_FULL);
         }},
        {"one positive weight",
         [&](VProbModelMixGauss& m) {
             // The array starts out as zeros, so a single sample carries weight. That is too few
             // for two components.
             VArray w(1, 30);
             w.inq_data_ptr()[3] = 1;
             return m.fit_ml_weighted(X, w, 2, V_GAUSS_FULL);
         }},
        {"no weights", [&](VProbModelMixGauss& m) { return m.fit_ml_weighted(X, VArray(), 2, V_GAUSS_FULL); }},
        {"marks of another size",
         [&](VProbModelMixGauss& m) { return m.fit_ml_missing(X, VArray(2, 29), 2, V_GAUSS_FULL); }},
        {"everything missing",
         [&](VProbModelMixGauss& m) { return m.fit_ml_missing(X, VArray::ones_array(2, 30), 2, V_GAUSS_FULL); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        Messages msgs;
        VProbModelMixGauss m = before;
        EXPECT_FALSE(c.second(m));
        EXPECT_GE(msgs.count(), 1u);
        unchanged(m);
    }
    Messages msgs;
    VProbModelMixGauss m = before;
    // X has two rows and the model three dimensions, so the E-step returns an empty array and the
    // M-step leaves the model alone.
    EXPECT_TRUE(m.e_step(X).inq_is_empty());
    m.m_step(X, VArray(3, 30));
    unchanged(m);
    // Now the data fits the model but the responsibilities have two rows for three components, so
    // each argument of m_step is tested on its own.
    m.m_step(cluster_data(3, 30, 2), VArray(2, 30));
    unchanged(m);
    EXPECT_EQ(m.compute_log_like(X), -1e30);
}

// Marginals and conditionals component by component against numpy's
// Schur complements and scipy's densities.
TEST(VProbModelMixGauss, MarginalsAndConditionals)
{
    KYTEST_REQUIRE(arraytest::have_numpy(), "no Python with numpy");
    const VArray values = make(3, 1, {0.7, -0.4, 1.3});
    // A nonzero element marks a known dimension when conditioning and a kept dimension in the
    // marginal. Here dimensions 1 and 2 are known, so the conditional mixture has one dimension
    // left.
    const VArray mask = make(3, 1, {0, 1, 1});
    for (const VGaussCovarType kind : kinds) {
        SCOPED_TRACE(kind);
        const VProbModelMixGauss m = known_mixture(kind);
        const arraytest::NumpyResult ref = arraytest::numpy_run(as_python(m) + R"(
from scipy.stats import multivariate_normal as mvn
v, mask = A[0].ravel(), A[1].ravel() != 0
U, Kn = np.where(~mask)[0], np.where(mask)[0]
c, mc, vc = [], [], []
for mu, S, w in zip(mus, covs, ws):
    G = S[np.ix_(U, Kn)] @ np.linalg.inv(S[np.ix_(Kn, Kn)])
    cm = mu[U] + G @ (v[Kn] - mu[Kn])
    cs = S[np.ix_(U, U)] - G @ S[np.ix_(Kn, U)]
    mc.append(cm); vc.append(cs)
    c.append(np.log(w) + mvn(mu, S).logpdf(v) - mvn(cm, cs).logpdf(cm))
c = np.array(c)
out(np.concatenate(mc), np.concatenate([x.ravel() for x in vc]), np.exp(c - np.logaddexp.reduce(c)))
# The marginal over the dimensions of mask at v's known part.
out([np.log(sum(w * mvn(mu[Kn], S[np.ix_(Kn, Kn)]).pdf(v[Kn]) for mu, S, w in zip(mus, covs, ws)))])
)",
                                                                {values, mask});
        ASSERT_TRUE(ref.ok) << ref.error;
        const VProbModelMixGauss c = m.inq_conditional_distribution(mask, values);
        ASSERT_EQ(c.inq_no_dims(), 1u);
        ASSERT_EQ(c.inq_no_gaussians(), 3u);
        for (unsigned int k = 0; k < 3; ++k) {
            EXPECT_NEAR(c.inq_mean(k).inq_data_ptr()[0], ref.rows[0][k], 1e-9);
            EXPECT_NEAR(c.inq_gaussian(k).inq_full_covariance().inq_data_ptr()[0], ref.rows[1][k], 1e-9);
            EXPECT_NEAR(c.inq_weights().inq_prob(k), ref.rows[2][k], 1e-9);
        }
        // The in-place form and the block forms agree with the mask form.
        VProbModelMixGauss in_place = m;
        in_place.conditional_distribution(mask, values);
        EXPECT_EQ(arraytest::values(in_place.inq_weights().inq_probabilities()),
                  arraytest::values(c.inq_weights().inq_probabilities()));
        EXPECT_EQ(in_place.inq_max_iterations(), 1000u);
        // The result covers the first dimensions and the argument holds the known values of the
        // remaining ones: two known values out of three leave dimension 0. The mask form needs a
        // full-length vector, so the unknown place is filled with 0.
        const VProbModelMixGauss first = m.inq_conditional_distribution_first_n(make(2, 1, {-0.4, 1.3}));
        const VArray filled = make(3, 1, {0, -0.4, 1.3});
        const VProbModelMixGauss by_mask = m.inq_conditional_distribution(mask, filled);
        for (unsigned int k = 0; k < 3; ++k) {
            EXPECT_EQ(arraytest::values(first.inq_mean(k)), arraytest::values(by_mask.inq_mean(k)));
            EXPECT_EQ(first.inq_weights().inq_prob(k), by_mask.inq_weights().inq_prob(k));
        }
        // Here the argument holds the known leading values, so 0.7 belongs to dimension 0 and the
        // result covers dimensions 1 and 2.
        const VProbModelMixGauss last = m.inq_conditional_distribution_last_n(make(1, 1, {0.7}));
        EXPECT_EQ(last.inq_no_dims(), 2u);
        VProbModelMixGauss last_in_place = m;
        last_in_place.conditional_distribution_last_n(make(1, 1, {0.7}));
        EXPECT_EQ(arraytest::values(last_in_place.inq_mean(2)), arraytest::values(last.inq_mean(2)));

        const VProbModelMixGauss marg = m.inq_marginal_distribution(mask);
        ASSERT_EQ(marg.inq_no_dims(), 2u);
        // Dropping dimensions does not change how likely each component is, so the weights carry
        // over exactly.
        EXPECT_EQ(arraytest::values(marg.inq_weights().inq_probabilities()),
                  arraytest::values(m.inq_weights().inq_probabilities()));
        EXPECT_NEAR(marg.inq_one_log_prob(make(2, 1, {-0.4, 1.3}), 1e-10), ref.rows[3][0], 1e-9);
    }
    Messages msgs;
    const VProbModelMixGauss m = known_mixture(V_GAUSS_FULL);
    // An empty mixture is the answer to a mask of the wrong length, to input that leaves no
    // unknown dimension, to a missing value vector and to a marginal that keeps nothing.
    EXPECT_EQ(m.inq_conditional_distribution(make(2, 1, {0, 1}), values).inq_no_gaussians(), 0u);
    EXPECT_EQ(m.inq_conditional_distribution(make(3, 1, {1, 1, 1}), values).inq_no_gaussians(), 0u);
    EXPECT_EQ(m.inq_conditional_distribution_first_n(make(3, 1, {1, 1, 1})).inq_no_gaussians(), 0u);
    EXPECT_EQ(m.inq_conditional_distribution_last_n(VArray()).inq_no_gaussians(), 0u);
    EXPECT_EQ(m.inq_marginal_distribution(make(3, 1, {0, 0, 0})).inq_no_gaussians(), 0u);
    EXPECT_EQ(m.inq_marginal_distribution(make(4, 1, {1, 1, 1, 1})).inq_no_gaussians(), 0u);
    EXPECT_GE(msgs.count(), 6u);
}

TEST(VProbModelMixGauss, PredictMissing)
{
    const VProbModelMixGauss m = known_mixture(V_GAUSS_FULL);
    const VArray x = make(3, 1, {0.7, -0.4, 1.3});
    EXPECT_EQ(arraytest::values(m.predict_missing(x, VArray(3, 1))), arraytest::values(x));
    EXPECT_LT(max_abs_diff(m.predict_missing(x, VArray::ones_array(3, 1)), arraytest::values(m.inq_mode())), 1e-12);

    // One component: the conditional mean, as the Gaussian predicts it.
    VProbModelMixGauss one(3, 1, V_GAUSS_FULL);
    one.set_gaussian(0, m.inq_gaussian(1));
    // In predict_missing a nonzero mark means missing, the opposite of the mask used for
    // conditioning. Dimension 1 is predicted here, and the known values 0.7 and 1.3 have to come
    // back unchanged.
    const VArray marks = make(3, 1, {0, 1, 0});
    const VArray p = one.predict_missing(x, marks);
    EXPECT_LT(max_abs_diff(p, arraytest::values(m.inq_gaussian(1).predict_missing(x, marks))), 1e-5);
    EXPECT_EQ(p.inq_data_ptr()[0], 0.7);
    EXPECT_EQ(p.inq_data_ptr()[2], 1.3);

    // Two marks missing in a mixture: the missing part is the conditional
    // mixture's mode.
    const VArray two = make(3, 1, {0, 1, 1});
    const VArray q = m.predict_missing(x, two);
    // The marks (0, 1, 1) turn into the mask (1, 0, 0) because of the opposite meaning. Element 0
    // of the mode then belongs to dimension 1 and element 1 to dimension 2.
    const VArray mode = m.inq_conditional_distribution(make(3, 1, {1, 0, 0}), x).inq_mode();
    EXPECT_EQ(q.inq_data_ptr()[1], mode.inq_data_ptr()[0]);
    EXPECT_EQ(q.inq_data_ptr()[2], mode.inq_data_ptr()[1]);

    Messages msgs;
    // Marks have to be 0 or 1, so 2 is refused; so are marks given as a row and data with too few
    // dimensions. Each refusal reports exactly one message.
    EXPECT_TRUE(m.predict_missing(x, make(3, 1, {0, 2, 0})).inq_is_empty());
    EXPECT_TRUE(m.predict_missing(x, make(1, 3, {0, 1, 0})).inq_is_empty());
    EXPECT_TRUE(m.predict_missing(make(2, 1, {0, 0}), make(2, 1, {0, 1})).inq_is_empty());
    EXPECT_EQ(msgs.count(), 3u);
}

TEST(VProbModelMixGauss, FileRoundTripAndLayout)
{
    kytest::ScratchDir dir;
    const VArray X = cluster_data(3, 600, 12);
    VProbModelMixGauss m;
    VSRand(5);
    ASSERT_TRUE(m.fit_ml(X, 3, V_GAUSS_FULL));
    const VString path(dir.file("mix.bin").c_str());
    ASSERT_TRUE(m.save(path));
    VProbModelMixGauss r;
    ASSERT_TRUE(r.load(path));
    EXPECT_EQ(r.inq_no_gaussians(), 3u);
    EXPECT_EQ(arraytest::values(r.inq_log_prob(X)), arraytest::values(m.inq_log_prob(X)));
    EXPECT_EQ(arraytest::values(r.inq_global_gaussian().inq_covariance()),
              arraytest::values(m.inq_global_gaussian().inq_covariance()));

    // The record item by item.
    {
        VFile f(path, VFile::READ);
        unsigned int K = 0;
        ASSERT_TRUE(f.read(&K));
        EXPECT_EQ(K, 3u);
        for (unsigned int k = 0; k < 3; ++k) {
            VProbModelMVarGauss g;
            ASSERT_TRUE(g.read(f));
            EXPECT_EQ(arraytest::values(g.inq_mean()), arraytest::values(m.inq_mean(k)));
        }
        VProbModelMVarGauss g;
        ASSERT_TRUE(g.read(f));
        EXPECT_EQ(g.inq_type(), V_GAUSS_DIAGONAL);
        int kind = -1;
        ASSERT_TRUE(f.read(&kind));
        EXPECT_EQ(kind, 0);
        VProbModelCat w;
        ASSERT_TRUE(w.read(&f));
        EXPECT_EQ(w.inq_no_categories(), 3u);
        // The starting values differ from the expected ones, so a read that reported success
        // without storing anything would be noticed.
        double floor = 0, ll = 1, rt = 0;
        unsigned int mx = 0, mn = 0;
        bool flag = false;
        ASSERT_TRUE(f.read(&floor) && f.read(&mx) && f.read(&mn) && f.read(&ll) && f.read(&rt) && f.read(&flag));
        EXPECT_EQ(floor, 0.01);
        EXPECT_EQ(mx, 1000u);
        EXPECT_EQ(mn, 20u);
        EXPECT_EQ(ll, 0.0);
        EXPECT_EQ(rt, 0.001);
        EXPECT_TRUE(flag);
        // Nothing may follow the last flag, so an item added at the end of the record fails here.
        EXPECT_EQ(f.inq_nbytes_left(), 0);
    }

    // Reading into a mixture that holds components replaces them.
    VProbModelMixGauss held = known_mixture(V_GAUSS_FULL);
    // Growing the mixture to five components first means that reading has to remove some;
    // otherwise the old and new counts would both be 3 and a leftover could go unseen.
    held.initialise(3, 5, V_GAUSS_FULL);
    {
        VFile f(path, VFile::READ);
        ASSERT_TRUE(held.read(&f));
    }
    EXPECT_EQ(held.inq_no_gaussians(), 3u);
    EXPECT_EQ(arraytest::values(held.inq_log_prob(X)), arraytest::values(m.inq_log_prob(X)));

    // An empty mixture round-trips.
    ASSERT_TRUE(VProbModelMixGauss().save(path));
    EXPECT_TRUE(held.load(path));
    EXPECT_EQ(held.inq_no_gaussians(), 0u);

    Messages msgs;
    EXPECT_FALSE(held.load(VString(dir.file("missing/none.bin").c_str())));
    EXPECT_FALSE(VProbModelMixGauss().save(VString(dir.file("missing/none.bin").c_str())));
    EXPECT_GE(msgs.count(), 2u);
}

// Records a reader must refuse, leaving an empty mixture: cut short at
// every byte, components that disagree, weights of another count, a count
// beyond the file.
TEST(VProbModelMixGauss, ReadRefusesBadRecords)
{
    kytest::ScratchDir dir;
    const VProbModelMixGauss m = known_mixture(V_GAUSS_DIAGONAL);
    const std::string good = dir.file("good.bin");
    ASSERT_TRUE(m.save(VString(good.c_str())));
    const QByteArray bytes = visiontest::file_bytes(good);
    const std::string cut = dir.file("cut.bin");
    Messages msgs;
    // The loop includes the file of zero bytes and stops one byte short of the complete record,
    // which is the first length that should load.
    for (int n = 0; n < bytes.size(); ++n) {
        SCOPED_TRACE(n);
        ASSERT_TRUE(visiontest::put_file_bytes(cut, bytes.left(n)));
        // The target starts out filled, so a count of 0 afterwards shows that the failed load
        // cleared it.
        VProbModelMixGauss r = known_mixture(V_GAUSS_FULL);
        EXPECT_FALSE(r.load(VString(cut.c_str())));
        EXPECT_EQ(r.inq_no_gaussians(), 0u);
    }

    // The callback writes a broken record, and the inner scope closes the file before it is
    // loaded. An ASSERT inside a callback ends that callback alone, so the load below still runs.
    const auto refused = [&](const char* what, const std::function<void(VFile&)>& write) {
        SCOPED_TRACE(what);
        const std::string path = dir.file("bad.bin");
        {
            VFile f(VString(path.c_str()), VFile::WRITE);
            write(f);
        }
        VProbModelMixGauss r = known_mixture(V_GAUSS_FULL);
        EXPECT_FALSE(r.load(VString(path.c_str())));
        EXPECT_EQ(r.inq_no_gaussians(), 0u);
        EXPECT_EQ(r.inq_no_dims(), 0u);
    };
    refused("unequal dimensions", [&](VFile& f) {
        VProbModelMixGauss bad = m;
        // Writing through the pointer avoids the kind check of set_gaussian, which makes it
        // possible to build a mixture whose components disagree.
        bad.inq_p_gaussian(1)->set(make(2, 1, {0, 0}), make(2, 1, {1, 1}));
        write_with_settings(f, bad, 0.01, 10, 5, 0, 0.001, true);
    });
    refused("unequal kinds", [&](VFile& f) {
        VProbModelMixGauss bad = m;
        // A single variance turns this component spherical while the others stay diagonal; the
        // dimension is still 3, so the kind is the sole difference.
        bad.inq_p_gaussian(2)->set_covariance(make(1, 1, {2}));
        write_with_settings(f, bad, 0.01, 10, 5, 0, 0.001, true);
    });
    refused("weights of another count", [&](VFile& f) {
        // The four-component mixture supplies its weights and nothing else. set_weights would
        // refuse four weights on m, so the record is written item by item.
        VProbModelMixGauss four(3, 4, V_GAUSS_DIAGONAL);
        // The type of each literal decides what is written: 3u goes out as an unsigned int, 1 as
        // an int and 0.0 as a double. A literal of another type could shift the rest of the
        // record.
        ASSERT_TRUE(f.write(3u));
        for (unsigned int k = 0; k < 3; ++k)
            ASSERT_TRUE(m.inq_gaussian(k).write(f));
        ASSERT_TRUE(VProbModelMVarGauss().write(f));
        ASSERT_TRUE(f.write(1));
        ASSERT_TRUE(four.inq_weights().write(&f));
        ASSERT_TRUE(f.write(0.01) && f.write(10u) && f.write(5u) && f.write(0.0) && f.write(0.001) && f.write(true));
    });
    refused("unknown kind", [&](VFile& f) {
        ASSERT_TRUE(f.write(3u));
        for (unsigned int k = 0; k < 3; ++k)
            ASSERT_TRUE(m.inq_gaussian(k).write(f));
        ASSERT_TRUE(VProbModelMVarGauss().write(f));
        ASSERT_TRUE(f.write(9));
        ASSERT_TRUE(m.inq_weights().write(&f));
        ASSERT_TRUE(f.write(0.01) && f.write(10u) && f.write(5u) && f.write(0.0) && f.write(0.001) && f.write(true));
    });
    refused("negative weight", [&](VFile& f) {
        VProbModelMixGauss bad = m;
        VProbModelCat w;
        // The three values still add up to 1, so the negative sign is the only thing wrong with
        // these weights.
        w.set(make(3, 1, {0.5, -0.1, 0.6}));
        bad.set_weights(w);
        write_with_settings(f, bad, 0.01, 10, 5, 0, 0.001, true);
    });
    refused("global Gaussian of another dimension", [&](VFile& f) {
        ASSERT_TRUE(f.write(3u));
        for (unsigned int k = 0; k < 3; ++k)
            ASSERT_TRUE(m.inq_gaussian(k).write(f));
        // An empty global Gaussian is accepted, as the settings check at the end of this test
        // shows, but one that is present has to match the three dimensions of the components.
        ASSERT_TRUE(VProbModelMVarGauss(2, V_GAUSS_DIAGONAL).write(f));
        ASSERT_TRUE(f.write(1));
        ASSERT_TRUE(m.inq_weights().write(&f));
        ASSERT_TRUE(f.write(0.01) && f.write(10u) && f.write(5u) && f.write(0.0) && f.write(0.001) && f.write(true));
    });
    refused("not-finite floor", [&](VFile& f) { write_with_settings(f, m, std::nan(""), 10, 5, 0, 0.001, true); });
    refused("a count beyond the file", [&](VFile& f) {
        // The count announces more than four thousand million components and one follows. The
        // reader has to refuse without first reserving room for the announced number.
        ASSERT_TRUE(f.write(0xFFFFFFF0u));
        ASSERT_TRUE(m.inq_gaussian(0).write(f));
    });
    refused("a count of 2^31 - 1", [&](VFile& f) { ASSERT_TRUE(f.write(0x7FFFFFFFu)); });
    EXPECT_GE(msgs.count(), 9u);

    // A file that sets its own settings keeps them.
    {
        VFile f(VString(good.c_str()), VFile::WRITE);
        // Each setting differs from the default that a fitted mixture writes, for example 40
        // instead of 1000 and false instead of true, so a setting that was ignored on loading
        // would be noticed.
        write_with_settings(f, m, 0.5, 40, 3, 1e-4, 0.0, false);
    }
    VProbModelMixGauss s;
    ASSERT_TRUE(s.load(VString(good.c_str())));
    EXPECT_EQ(s.inq_floor_factor(), 0.5);
    EXPECT_EQ(s.inq_max_iterations(), 40u);
    EXPECT_EQ(s.inq_min_iterations(), 3u);
    EXPECT_EQ(s.inq_log_like_tolerance(), 1e-4);
    EXPECT_EQ(s.inq_responsibility_tolerance(), 0.0);
    EXPECT_FALSE(s.inq_eigenvalue_floor());
}

TEST(VProbModelMixGaussOptimise, ClimbsTheDensity)
{
    // One spherical component: the climb ends at its mean from anywhere
    // near it.
    VProbModelMixGauss m(2, 1, V_GAUSS_SPHERICAL);
    m.set_gaussian(0, VProbModelMVarGauss(make(2, 1, {1, -1}), make(1, 1, {2})));
    // The optimiser is given the address of m, so m is declared first and outlives it.
    VProbModelMixGaussOptimise climb(&m);
    const VArray end = climb.run_optimisation(make(2, 1, {1.8, -0.2}));
    EXPECT_LT(max_abs_diff(end, {1, -1}), 1e-3);
    // The cost is the negated density, because the optimiser minimises. It is evaluated at the
    // point where the last run ended, so the run has to come before this call. At the mean the
    // density is 1 / (4 pi), about 0.08.
    EXPECT_NEAR(climb.compute_cost_function(), -m.inq_one_prob(end), 1e-12);
}
